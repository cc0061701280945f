#include "device_summary.h"

#include "kinglet/emulator/core/heap_blocks.h"
#include "kinglet/emulator/memory/slots.h"
#include "kinglet/protocol/text.h"

#include <cstdio>
#include <map>
#include <string>

namespace kinglet::emulator {

namespace kl = kernel_layout;

namespace {

std::string narrow(const std::u16string& text) {
    return protocol::Utf16ToUtf8(text);
}

std::string hex32(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", value);
    return text;
}

struct MemoryTotals {
    uint64_t committed = 0, reserved = 0, image = 0, mapped = 0, privateBytes = 0;
    uint32_t allocations = 0;
};

// Steps from region to region by each one's size, so the query must return a nonzero size for the
// loop to end. The position is 64 bits wide because a range may end at 0x100000000, where a 32-bit
// counter would wrap to 0 and start over.
MemoryTotals totalsOf(AddressSpace& memory, uint32_t low, uint64_t high) {
    MemoryTotals t;
    for (uint64_t at = low; at < high;) {
        const RegionInfo r = memory.query(static_cast<uint32_t>(at));
        if (r.state == kMemCommit)
            t.committed += r.size;
        if (r.state == kMemReserve)
            t.reserved += r.size;
        if (r.state != kMemFree) {
            // An allocation can span several regions, and only the one at its start is counted:
            // with base 0x04010000, the region at 0x04010000 adds one and a region at 0x04012000
            // none. Or-ing in the slot base gives the same result for a base kept relative to its
            // slot, 0x00010000.
            if ((r.allocationBase | slotBaseOf(r.base)) == r.base)
                ++t.allocations;
            (r.type == kMemImage    ? t.image
             : r.type == kMemMapped ? t.mapped
                                    : t.privateBytes) += r.size;
        }
        at += r.size;
    }
    return t;
}

// Blocks in use over all blocks, per heap of the process.
void PrintHeaps(Kernel& k, uint32_t process, std::ostream& out) {
    std::string text;
    for (uint32_t heap : k.heapsOf(process)) {
        uint32_t used = 0, all = 0;
        device::forEachHeapBlock(k, heap, [&](const device::HeapBlockView& block) {
            ++all;
            used += (block.flags & 2) ? 0 : 1;
            return true;
        });
        text += (text.empty() ? "" : ", ") + std::to_string(used) + "/" + std::to_string(all);
    }
    if (!text.empty())
        out << "      heap blocks in use: " << text << "\n";
}

void printProcesses(Device& device, std::ostream& out) {
    Kernel& k = device.kernel();
    const auto& m = k.moduleLayout();
    out << "Processes:\n";
    for (uint32_t p : k.processes()) {
        const auto threads = k.threadsOf(p);
        out << "  [" << k.tableIndex(p) << "] "
            << narrow(k.readText(k.read32(p + kl::process::kName))) << "  id "
            << hex32(k.processId(p)) << "  slot " << hex32(k.slotBase(p)) << "  threads "
            << threads.size() << "\n";
        for (uint32_t t : threads)
            out << "      thread " << hex32(k.threadId(t)) << "  priority "
                << int(k.read8(t + kl::thread::kPriority)) << "  start "
                << hex32(k.read32(t + kl::thread::kStartAddress)) << "  time "
                << k.read32(t + kl::thread::kKernelTime) << "+"
                << k.read32(t + kl::thread::kUserTime) << " ms"
                << (k.read8(t + kl::thread::kSuspendCount) ? "  suspended" : "") << "\n";
        std::string used;
        for (uint32_t module : k.modules())
            if (k.read32(module + m.inUse) & (1u << k.tableIndex(p)))
                used += (used.empty() ? "" : ", ") + narrow(k.readText(k.read32(module + m.name)));
        if (!used.empty())
            out << "      modules: " << used << "\n";
        PrintHeaps(k, p, out);
    }
}

void printMemory(Device& device, std::ostream& out) {
    // Counting starts at kSlotSize, so the first slot stays out of both totals.
    const MemoryTotals user = totalsOf(device.memory(), kSlotSize, kKernelSpaceBase);
    const MemoryTotals kernel = totalsOf(device.memory(), kKernelSpaceBase, 0x100000000ull);
    auto kb = [](uint64_t bytes) { return std::to_string(bytes / 1024) + " KB"; };
    out << "Memory:\n"
        << "  process and shared space: " << user.allocations << " allocations, committed "
        << kb(user.committed) << ", reserved " << kb(user.reserved) << " (image " << kb(user.image)
        << ", mapped " << kb(user.mapped) << ", private " << kb(user.privateBytes) << ")\n"
        << "  kernel space: " << kernel.allocations << " allocations, committed "
        << kb(kernel.committed) << "\n"
        << "  RAM: " << device.ram().size() / 0x100000 << " MB, sections in use "
        << device.ram().sectionsInUse() << "\n";
}

void printHandles(Device& device, std::ostream& out) {
    Kernel& k = device.kernel();
    std::map<std::string, size_t> counts;
    const uint32_t head = kl::kHandleRingHead;
    // Handles form a ring that leads back to its head, so the walk ends there; the critical
    // section list below ends with a zero link instead.
    for (uint32_t r = k.read32(head + kl::handle::kNext); r != head;
         r = k.read32(r + kl::handle::kNext)) {
        // Four bytes are read with no terminator of their own; the fifth stays zero and ends the
        // string used as the map key.
        char tag[5] = {};
        k.memory().readRaw(k.read32(r + kl::handle::kClass) + kl::class_record::kTag, tag, 4);
        ++counts[tag];
    }
    size_t sections = 0;
    for (uint32_t cs = k.read32(kl::kCriticalSectionListHead); cs;
         cs = k.read32(cs + kl::critical_section::kNext))
        ++sections;
    out << "Handles:";
    for (const auto& [tag, n] : counts)
        out << "  " << tag << " " << n;
    out << "  (critical sections " << sections << ")\n";
}

} // namespace

void PrintWindows(const WindowManager& windows, std::ostream& out) {
    out << "Windows:\n";
    for (uint32_t window : windows.topLevelWindows())
        if (const auto spec = windows.describe(window))
            out << "  " << hex32(window) << " \"" << narrow(spec->text) << "\"  class "
                << narrow(spec->className) << "  process " << hex32(spec->processId) << "\n";
}

void printDeviceSummary(Device& device, std::ostream& out, const WindowManager* windows) {
    std::lock_guard lock(device.kernel().mutex());
    const Profile& p = device.profile();
    out << "Device " << p.name << ": " << p.processor << ", Windows CE " << p.osMajor << "."
        << (p.osMinor < 10 ? "0" : "") << p.osMinor << ", " << p.screen.width << " x "
        << p.screen.height << " at " << p.screen.bitsPerPixel << " bits per pixel";
    if (!p.platform.empty())
        out << ", platform \"" << narrow(p.platform) << "\"";
    out << "\n";
    out << "Device time: " << device.kernel().DeviceTimeMs() << " ms since boot, tick count "
        << device.kernel().tickCount() << "\n";
    printProcesses(device, out);
    printMemory(device, out);
    printHandles(device, out);
    if (windows)
        PrintWindows(*windows, out);
}

} // namespace kinglet::emulator
