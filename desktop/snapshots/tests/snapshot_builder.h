// Small device snapshots made in code for the snapshot tests: records filled
// through the protocol's writable views, a few fields each.
#pragma once

#include <kinglet/protocol/handle_record.h>
#include <kinglet/protocol/heap_record.h>
#include <kinglet/protocol/memory_records.h>
#include <kinglet/protocol/module_record.h>
#include <kinglet/protocol/process_record.h>
#include <kinglet/protocol/thread_record.h>
#include <kinglet/protocol/window_record.h>
#include <kinglet/snapshots/device_snapshot.h>
#include <string_view>

namespace kinglet::snapshots::testing {

template <class Record> RecordBytes BytesOf(const Record& record) {
    const auto bytes = record.bytes();
    const auto* first = reinterpret_cast<const uint8_t*>(bytes.data());
    return RecordBytes(first, first + bytes.size());
}

inline ProcessObjects& AddProcess(DeviceSnapshot& snapshot, uint32_t pid,
                                  std::u16string_view name) {
    protocol::ProcessRecord record;
    auto ref = record.ref();
    ref.SetEntrySize(protocol::kProcessEntrySize);
    ref.SetProcessId(pid);
    ref.SetExeFile(name);
    ref.SetThreadCount(1);
    ref.SetSlotNumber(static_cast<uint8_t>(snapshot.processes.size() + 1));
    ref.SetCpuTimeMs(pid * 3);
    snapshot.processes.push_back({BytesOf(record), {}});
    return snapshot.processes.back();
}

inline void AddThread(ProcessObjects& process, uint32_t threadId, int32_t priority) {
    protocol::ThreadArmRecord record;
    auto ref = record.ref();
    ref.SetEntrySize(protocol::kThreadEntrySize);
    ref.SetThreadId(threadId);
    ref.SetOwnerProcessId(process.ProcessId());
    ref.SetBasePriority(priority);
    process.Of(ObjectKind::Threads).push_back(BytesOf(record));
}

inline void AddModule(ProcessObjects& process, uint32_t loadAddress, std::u16string_view name) {
    protocol::ModuleRecord record;
    auto ref = record.ref();
    ref.SetEntrySize(1076);
    ref.SetLoadAddress(loadAddress);
    ref.SetImageSize(0x4000);
    ref.SetModuleName(name);
    process.Of(ObjectKind::Modules).push_back(BytesOf(record));
}

inline void AddHandle(ProcessObjects& process, uint32_t value, uint32_t objectType) {
    protocol::HandleRecord record;
    auto ref = record.ref();
    ref.SetRecordSize(protocol::HandleLayout::kSize);
    ref.SetHandleValue(value);
    ref.SetObjectType(objectType);
    ref.SetTotalRefCount(1);
    process.Of(ObjectKind::Handles).push_back(BytesOf(record));
}

inline void AddWindow(ProcessObjects& process, uint32_t handle, std::u16string_view text) {
    protocol::WindowRecord record;
    auto ref = record.ref();
    ref.SetRecordSize(protocol::WindowLayout::kSize);
    ref.SetWindowHandle(handle);
    ref.SetWindowText(text);
    ref.SetIsTopLevel(1);
    process.Of(ObjectKind::Windows).push_back(BytesOf(record));
}

inline void AddHeapBlock(ProcessObjects& process, uint32_t address, uint32_t size, bool free) {
    protocol::HeapBlockRecord record;
    auto ref = record.ref();
    ref.SetEntrySize(protocol::HeapBlockLayout::kSize);
    ref.SetBlockHandle(address);
    ref.SetBlockAddress(address);
    ref.SetBlockSize(size);
    ref.SetFlags(free ? protocol::kHeapBlockFree : protocol::kHeapBlockFixed);
    ref.SetProcessId(process.ProcessId());
    ref.SetHeapId(0x10000);
    process.Of(ObjectKind::Heaps).push_back(BytesOf(record));
}

// A region and one sub-block of the given type covering it.
inline void AddRegion(ProcessObjects& process, uint32_t base, uint32_t size, uint32_t blockType) {
    protocol::MemoryRecord region;
    protocol::RegionSummaryRef summary(region.ref().mutable_data());
    summary.SetAllocationBase(base);
    summary.SetRegionSize(size);
    summary.SetRegionType(protocol::kMemPrivate);
    summary.SetBlockCount(1);
    summary.SetAllocationProtect(protocol::kPageReadWrite);
    region.ref().SetDescription(u"Private");
    process.Of(ObjectKind::Memory).push_back(BytesOf(region));
    protocol::MemoryRecord sub;
    protocol::RegionBlockRef block(sub.ref().mutable_data());
    block.SetBlockBase(base | 1);
    block.SetBlockSize(size);
    block.SetBlockType(blockType);
    block.SetProtect(protocol::kPageReadWrite);
    process.Of(ObjectKind::Memory).push_back(BytesOf(sub));
}

// Two processes with some of every kind.
inline DeviceSnapshot SmallDevice() {
    DeviceSnapshot snapshot;
    snapshot.takenAtUtc = "2027-01-05T01:00:00Z";
    snapshot.deviceName = "Quillon";
    snapshot.cpuArchitecture = 5;
    snapshot.osMajor = 5;
    for (const auto& [pid, name] : {std::pair{0x2001u, u"nk.exe"}, {0x4003u, u"shell32.exe"}}) {
        ProcessObjects& process = AddProcess(snapshot, pid, name);
        AddThread(process, pid + 0x100, 251);
        AddThread(process, pid + 0x200, 130);
        AddModule(process, 0x1000000, u"coredll.dll");
        AddHandle(process, pid + 0x10, 3);
        AddHandle(process, pid + 0x20, 4);
        AddWindow(process, pid + 0x30, u"Desktop");
        AddHeapBlock(process, 0x30000, 0x100, false);
        AddHeapBlock(process, 0x30100, 0x80, true);
        AddRegion(process, 0x10000, 0x4000, protocol::kMemPrivate);
    }
    return snapshot;
}

} // namespace kinglet::snapshots::testing
