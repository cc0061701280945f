#include <algorithm>
#include <kinglet/protocol/byte_order.h>
#include <kinglet/protocol/command_catalogue.h>
#include <kinglet/protocol/handle_record.h>
#include <kinglet/protocol/heap_record.h>
#include <kinglet/protocol/memory_records.h>
#include <kinglet/protocol/module_record.h>
#include <kinglet/protocol/process_record.h>
#include <kinglet/protocol/thread_record.h>
#include <kinglet/protocol/window_record.h>
#include <kinglet/snapshots/device_snapshot.h>

namespace kinglet::snapshots {
namespace {

namespace wire = protocol;

// Keys at the offsets the list kinds read them.
constexpr ObjectKindInfo kKinds[] = {
    {ObjectKind::Processes, "processes", wire::CMD_LIST_PROCESSES,
     wire::ProcessLayout::ProcessId.offset},
    {ObjectKind::Threads, "threads", wire::CMD_LIST_THREADS,
     wire::ThreadCommonLayout::ThreadId.offset},
    {ObjectKind::Modules, "modules", wire::CMD_LIST_MODULES,
     wire::ModuleLayout::LoadAddress.offset},
    {ObjectKind::Handles, "handles", wire::CMD_LIST_HANDLES,
     wire::HandleLayout::HandleValue.offset},
    {ObjectKind::Windows, "windows", wire::CMD_LIST_WINDOWS,
     wire::WindowLayout::WindowHandle.offset},
    {ObjectKind::Heaps, "heaps", wire::CMD_LIST_HEAP_BLOCKS,
     wire::HeapBlockLayout::BlockAddress.offset},
    {ObjectKind::Memory, "memory", wire::CMD_MAP_MEMORY, wire::MemoryLayout::Region.offset},
};

wire::EndMarker EndOf(ObjectKind kind) {
    return kind == ObjectKind::Memory ? wire::MemoryLayout::kEnd : wire::kFirstWordZero;
}

} // namespace

const ObjectKindInfo& InfoOf(ObjectKind kind) {
    return kKinds[static_cast<std::size_t>(kind)];
}

const ObjectKindInfo* InfoOfCommand(uint32_t command) {
    const auto* found =
        std::find_if(std::begin(kKinds), std::end(kKinds),
                     [command](const auto& info) { return info.command == command; });
    return found == std::end(kKinds) ? nullptr : found;
}

std::span<const protocol::FieldInfo> FieldsOf(ObjectKind kind, uint16_t architecture) {
    switch (kind) {
    case ObjectKind::Processes:
        return wire::ProcessLayout::kFields;
    case ObjectKind::Threads:
        return architecture == 0
                   ? std::span<const protocol::FieldInfo>(wire::ThreadX86Layout::kFields)
                   : std::span<const protocol::FieldInfo>(wire::ThreadArmLayout::kFields);
    case ObjectKind::Modules:
        return wire::ModuleLayout::kFields;
    case ObjectKind::Handles:
        return wire::HandleLayout::kFields;
    case ObjectKind::Windows:
        return wire::WindowLayout::kFields;
    case ObjectKind::Heaps:
        return wire::HeapBlockLayout::kFields;
    case ObjectKind::Memory:
        return wire::MemoryLayout::kFields;
    }
    return {};
}

std::size_t RecordSizeOf(ObjectKind kind, uint16_t architecture) {
    switch (kind) {
    case ObjectKind::Processes:
        return wire::ProcessLayout::kSize;
    case ObjectKind::Threads:
        return architecture == 0 ? wire::ThreadX86Layout::kSize : wire::ThreadArmLayout::kSize;
    case ObjectKind::Modules:
        return wire::ModuleLayout::kSize;
    case ObjectKind::Handles:
        return wire::HandleLayout::kSize;
    case ObjectKind::Windows:
        return wire::WindowLayout::kSize;
    case ObjectKind::Heaps:
        return wire::HeapBlockLayout::kSize;
    case ObjectKind::Memory:
        return wire::MemoryLayout::kSize;
    }
    return 0;
}

bool IsEndOfList(ObjectKind kind, std::span<const uint8_t> record) {
    const wire::EndMarker end = EndOf(kind);
    return record.size() >= end.offset + 4 &&
           wire::LoadLE<uint32_t>(reinterpret_cast<const std::byte*>(record.data()) + end.offset) ==
               end.value;
}

void MakeEndOfList(ObjectKind kind, std::span<uint8_t> record) {
    std::fill(record.begin(), record.end(), uint8_t{0});
    const wire::EndMarker end = EndOf(kind);
    if (record.size() >= end.offset + 4) {
        wire::StoreLE(reinterpret_cast<std::byte*>(record.data()) + end.offset, end.value);
    }
}

uint32_t RecordKey(ObjectKind kind, std::span<const uint8_t> record) {
    const uint32_t at = InfoOf(kind).keyOffset;
    if (record.size() < at + 4) {
        return 0;
    }
    return wire::LoadLE<uint32_t>(reinterpret_cast<const std::byte*>(record.data()) + at);
}

std::size_t ObjectIndex(ObjectKind kind) {
    return static_cast<std::size_t>(kind) - 1;
}

uint32_t ProcessObjects::ProcessId() const {
    return RecordKey(ObjectKind::Processes, process);
}

const ProcessObjects* DeviceSnapshot::Find(uint32_t processId) const {
    for (const ProcessObjects& each : processes) {
        if (each.ProcessId() == processId) {
            return &each;
        }
    }
    return nullptr;
}

} // namespace kinglet::snapshots
