#include "region_query.h"

namespace kinglet::agent {
namespace {

constexpr uint32_t kSlotMask = 0xFE000000;
// The kernel's slot: blocks there may report an allocation base relative to it.
constexpr uint32_t kKernelSlot = 0xC2000000;

bool QueryBlock(const MemoryQuery& query, uint32_t address, ceapi::MemoryBasicInformation& info) {
    if (!query(address, info)) {
        return false;
    }
    if ((info.baseAddress & kSlotMask) == kKernelSlot &&
        (info.allocationBase & kSlotMask) != kKernelSlot) {
        // Puts the slot back: a block at 0xC2010000 with allocation base 0x00010000 gets base
        // 0xC2010000.
        info.allocationBase |= kKernelSlot;
    }
    return true;
}

RegionInfo BlockForm(const ceapi::MemoryBasicInformation& info) {
    RegionInfo block;
    if (info.state == ceapi::kMemCommit) {
        block = {info.baseAddress, info.protect, info.regionSize, info.type};
    } else if (info.state == ceapi::kMemReserve) {
        block = {info.baseAddress, info.allocationProtect, info.regionSize, ceapi::kMemReserve};
    } else {
        // A free block reports only its type; its base and size stay 0, unlike in the summary
        // form.
        block.type = ceapi::kMemFree;
    }
    return block;
}

RegionInfo SummaryForm(const MemoryQuery& query, const ceapi::MemoryBasicInformation& first,
                       std::vector<RegionInfo>* blocks) {
    RegionInfo summary;
    if (first.state == ceapi::kMemFree) {
        summary.base = first.baseAddress;
        summary.protection = first.allocationProtect;
        summary.size = first.regionSize;
        summary.type = ceapi::kMemFree;
        return summary;
    }
    summary.base = first.allocationBase;
    summary.protection = first.allocationProtect;
    uint32_t lastFour[4] = {};
    uint32_t address = first.allocationBase;
    ceapi::MemoryBasicInformation block{};
    while (QueryBlock(query, address, block) && block.allocationBase == first.allocationBase &&
           block.regionSize != 0) {
        if (summary.blockCount == 0) {
            summary.type = block.type;
        } else if (summary.type == ceapi::kMemPrivate) {
            summary.type = block.type;
        }
        ++summary.blockCount;
        if (blocks != nullptr) {
            blocks->push_back(BlockForm(block));
        }
        summary.size += block.regionSize;
        if (block.protect & ceapi::kPageGuard) {
            ++summary.guardCount;
        }
        for (int i = 0; i < 3; ++i) {
            lastFour[i] = lastFour[i + 1];
        }
        lastFour[3] = block.state == ceapi::kMemReserve ? 0 : block.protect;
        uint32_t next = block.baseAddress + block.regionSize;
        if (next <= address) {
            break; // the top of the address space
        }
        address = next;
    }
    summary.stackFlag = LooksLikeStack(summary.guardCount, summary.blockCount, lastFour) ? 1 : 0;
    return summary;
}

} // namespace

bool LooksLikeStack(uint32_t guardCount, uint32_t blockCount, const uint32_t (&lastFour)[4]) {
    if (guardCount != 0) {
        return true;
    }
    return blockCount >= 4 && lastFour[0] == 0 && lastFour[1] == ceapi::kPageNoAccess &&
           lastFour[2] == ceapi::kPageReadWrite && lastFour[3] == 0;
}

bool QueryRegion(const MemoryQuery& query, uint32_t address, RegionInfo& region) {
    ceapi::MemoryBasicInformation info{};
    if (!QueryBlock(query, address & ~1u, info)) {
        return false;
    }
    region = (address & 1) ? BlockForm(info) : SummaryForm(query, info, nullptr);
    return true;
}

bool QueryAllocation(const MemoryQuery& query, uint32_t address, RegionInfo& summary,
                     std::vector<RegionInfo>& blocks) {
    blocks.clear();
    ceapi::MemoryBasicInformation info{};
    if (!QueryBlock(query, address, info)) {
        return false;
    }
    summary = SummaryForm(query, info, &blocks);
    return true;
}

} // namespace kinglet::agent
