// CMD_MAP_MEMORY: every allocation of a process's 32 MB slot (or of the whole
// address space) as a summary record followed by one record per block, with
// the allocation named when it is a thread stack, a heap, a mapped file or a
// module image; the list ends with a record whose first u32 is 0xFFFFFFFE.
#include "agent_flavour.h"
#include "command_handlers.h"
#include "helper_calls.h"
#include "kernel_mode_scope.h"
#include "kinglet/protocol/device_constants.h"
#include "kinglet/protocol/memory_records.h"
#include "list_reply.h"
#include "platform_memory_query.h"
#include "region_query.h"
#include "toolhelp_snapshot.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace kinglet::agent {
namespace {

constexpr uint32_t kSlotSize = 0x02000000;
constexpr std::size_t kOwnerTableSize = 256;
constexpr uint32_t kDescriptionUnits = 260;

struct HeapOwner {
    uint32_t processId;
    uint32_t heapId; // bit 0 set: not the process's default heap
};

struct StackOwner {
    uint32_t threadId;
    uint32_t stackBase;
};

struct ProcessName {
    uint32_t processId;
    std::u16string exeName; // the executable's file name without folder
};

// Who owns what in the walked range, collected once per map.
struct OwnerTables {
    std::vector<HeapOwner> heaps;
    std::vector<StackOwner> stacks;
    std::vector<ProcessName> names;
};

std::u16string FileNameOf(const char16_t* path, std::size_t units) {
    std::u16string_view text(path, std::find(path, path + units, u'\0') - path);
    std::size_t slash = text.rfind(u'\\');
    return std::u16string(slash == std::u16string_view::npos ? text : text.substr(slash + 1));
}

void CollectOwnersOf(const AgentSession& session, uint32_t processId, OwnerTables& owners) {
    ToolhelpSnapshot heaps(*session.toolhelp, ceapi::kSnapHeapList, processId);
    ceapi::HeapList list{};
    heaps.ForEachHeapList(list, [&](const ceapi::HeapList& entry) {
        if (owners.heaps.size() >= kOwnerTableSize) {
            return false;
        }
        const bool isDefault = (entry.flags & ceapi::kHeapListDefault) != 0;
        owners.heaps.push_back({entry.processId, entry.heapId | (isDefault ? 0u : 1u)});
        return true;
    });
    ToolhelpSnapshot threads(*session.toolhelp, ceapi::kSnapThread, processId);
    ceapi::ThreadEntry thread{};
    threads.ForEachThread(thread, [&](const ceapi::ThreadEntry& entry) {
        if (entry.ownerProcessId != processId) {
            return true;
        }
        if (owners.stacks.size() >= kOwnerTableSize) {
            return false;
        }
        owners.stacks.push_back(
            {entry.threadId, HelperGetThreadStackBase(session, entry.threadId)});
        return true;
    });
}

// The processes to collect for; *slotBase gets the slot of the one asked for
// (0 when it is unknown).
OwnerTables CollectOwners(const AgentSession& session, uint32_t param, uint32_t* slotBase) {
    OwnerTables owners;
    const bool all = (param & protocol::kMapWholeAddressSpace) != 0;
    ToolhelpSnapshot processes(*session.toolhelp, ceapi::kSnapProcess | ceapi::kSnapNoHeaps, 0);
    ceapi::ProcessEntry process{};
    processes.ForEachProcess(process, [&](const ceapi::ProcessEntry& entry) {
        owners.names.push_back({entry.processId, FileNameOf(entry.exeFile, 260)});
        if (all || entry.processId == param) {
            if (!all) {
                *slotBase = entry.memoryBase;
            }
            CollectOwnersOf(session, entry.processId, owners);
        }
        return true;
    });
    return owners;
}

class MemoryMapWriter {
public:
    MemoryMapWriter(const AgentSession& session, const OwnerTables& owners)
        : m_session(session), m_owners(owners),
          m_reply(*session.stream, protocol::MemoryLayout::kSize, protocol::kMemoryMapEnd) {}

    // Walks from start up to end (or, when end is 0, up to the top of the
    // address space). False once a write failed.
    void Walk(uint32_t start, uint64_t end) {
        const MemoryQuery query = PlatformMemoryQuery();
        uint64_t a = start;
        while (a < end && !m_reply.failed()) {
            const uint64_t allocationStart = a;
            RegionInfo summary;
            if (!QueryAllocation(query, static_cast<uint32_t>(a), summary, m_blocks)) {
                a += kSlotSize; // nothing readable here: on to the next slot
                continue;
            }
            // The summary's blocks stand for the walk's when it starts at the
            // allocation's base; elsewhere each block is asked for.
            const bool summed = summary.base == a && m_blocks.size() == summary.blockCount;
            std::u16string description = Describe(static_cast<uint32_t>(a), summary);
            WriteRecord(summary, description);
            const uint64_t allocationEnd = uint64_t{summary.base} + summary.size;
            for (uint32_t i = 0; i < summary.blockCount && !m_reply.failed(); ++i) {
                RegionInfo block;
                if (summed) {
                    block = m_blocks[i];
                } else if (!QueryRegion(query, static_cast<uint32_t>(a) | 1, block)) {
                    break;
                }
                std::u16string blockDescription;
                if (block.type == protocol::kMemImage && description.empty() && a >= moduleEnd()) {
                    blockDescription = LookUpModule(static_cast<uint32_t>(a));
                }
                block.base |= 1;
                WriteRecord(block, blockDescription);
                a += block.size;
                if (block.size == 0) {
                    break;
                }
            }
            if (a > allocationEnd) {
                break;
            }
            // An allocation that does not move the walk on would repeat for
            // ever: step to the next slot instead.
            a = allocationEnd > allocationStart ? allocationEnd : allocationStart + kSlotSize;
        }
    }

    void Finish() { m_reply.Finish(); }

private:
    uint64_t moduleEnd() const { return uint64_t{m_moduleBase} + m_moduleSize; }

    std::u16string LookUpModule(uint32_t address) {
        char16_t path[kDescriptionUnits] = {};
        HelperFindModuleByAddress(m_session, address, path, kDescriptionUnits, &m_moduleBase,
                                  &m_moduleSize, protocol::kModuleFullPath);
        path[kDescriptionUnits - 1] = u'\0';
        m_modulePath = path;
        return m_modulePath;
    }

    std::u16string Describe(uint32_t a, RegionInfo& summary) {
        switch (summary.type) {
        case protocol::kMemPrivate:
            return DescribePrivate(a, summary);
        case protocol::kMemImage:
            return a >= moduleEnd() ? LookUpModule(a) : m_modulePath;
        case protocol::kMemMapped: {
            char16_t name[kDescriptionUnits] = {};
            if (HelperGetMappedFileName(m_session, a, name, kDescriptionUnits) == 0) {
                return u"File Map - ";
            }
            name[kDescriptionUnits - 1] = u'\0';
            return u"File Map - " + std::u16string(name);
        }
        default:
            return {};
        }
    }

    std::u16string DescribePrivate(uint32_t a, RegionInfo& summary) {
        for (const StackOwner& stack : m_owners.stacks) {
            if (stack.stackBase == a && a != 0) {
                uint8_t details[kThreadDetailsSize] = {};
                HelperGetThreadDetails(m_session, stack.threadId, details);
                summary.stackFlag = 1;
                char16_t startModule[kDescriptionUnits];
                std::memcpy(startModule, details + protocol::kThreadDetailsStartModuleOffset,
                            sizeof startModule);
                startModule[kDescriptionUnits - 1] = u'\0';
                return u"Thread Stack - " + std::u16string(startModule);
            }
        }
        for (const HeapOwner& heap : m_owners.heaps) {
            if ((heap.heapId & ~1u) == a && a != 0) {
                return ((heap.heapId & 1) ? u"Additional Heap - " : u"Default Heap - ") +
                       ExeNameOf(heap.processId);
            }
        }
        return {};
    }

    std::u16string ExeNameOf(uint32_t processId) const {
        for (const ProcessName& name : m_owners.names) {
            if (name.processId == processId) {
                return name.exeName;
            }
        }
        return {};
    }

    void WriteRecord(const RegionInfo& region, std::u16string_view description) {
        protocol::MemoryRecord record;
        auto ref = record.ref();
        std::memcpy(record.bytes().data(), &region, sizeof region);
        ref.SetDescription(description.substr(0, kDescriptionUnits - 1));
        m_reply.Add(record.bytes().data());
    }

    const AgentSession& m_session;
    const OwnerTables& m_owners;
    uint32_t m_moduleBase = 0;
    uint32_t m_moduleSize = 0;
    std::u16string m_modulePath;
    std::vector<RegionInfo> m_blocks; // the blocks of the allocation being written
    ListReply m_reply;
};

} // namespace

int HandleMapMemory(AgentSession& session, uint32_t param, const uint8_t*) {
    const bool all = (param & protocol::kMapWholeAddressSpace) != 0;
    uint32_t slotBase = 0;
    OwnerTables owners = CollectOwners(session, param, &slotBase);
    MemoryMapWriter writer(session, owners);
    {
        KernelModeScope kernel;
        if (all) {
            writer.Walk(2, uint64_t{1} << 32);
        } else {
            // The helper knows the slot; tool-help's memory base stands in
            // when it does not. An unknown process maps nothing.
            uint32_t helperBase = HelperGetProcessBase(session, param);
            uint32_t start = helperBase != 0 ? helperBase : slotBase;
            if (start != 0) {
                writer.Walk(start, uint64_t{start} + kSlotSize);
            }
        }
    }
    writer.Finish();
    return 1;
}

} // namespace kinglet::agent
