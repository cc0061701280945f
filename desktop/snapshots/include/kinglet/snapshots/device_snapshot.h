// A device snapshot: every record the lists show of a device at one moment
// (the process list and, for each process, its threads, modules, handles,
// windows, heap blocks and memory map), the device information record and the
// time it was taken. Records are kept as the device sent them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <kinglet/protocol/field.h>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kinglet::snapshots {

using RecordBytes = std::vector<uint8_t>;

enum class ObjectKind : uint8_t { Processes, Threads, Modules, Handles, Windows, Heaps, Memory };

// The kinds a process has, in the order the snapshot keeps them.
inline constexpr std::array kProcessObjectKinds = {ObjectKind::Threads, ObjectKind::Modules,
                                                   ObjectKind::Handles, ObjectKind::Windows,
                                                   ObjectKind::Heaps,   ObjectKind::Memory};
inline constexpr std::size_t kProcessObjectKindCount = kProcessObjectKinds.size();

// One kind as the wire protocol declares it: the name the file uses, the list
// request, where the record's key lies (as the list kinds read it).
struct ObjectKindInfo {
    ObjectKind kind;
    std::string_view name;
    uint32_t command;
    uint32_t keyOffset;
};

const ObjectKindInfo& InfoOf(ObjectKind kind);
// The kind of a list request, or nullptr.
const ObjectKindInfo* InfoOfCommand(uint32_t command);
// The record's fields and size on a processor (threads differ between x86 and ARM).
std::span<const protocol::FieldInfo> FieldsOf(ObjectKind kind, uint16_t architecture);
std::size_t RecordSizeOf(ObjectKind kind, uint16_t architecture);
bool IsEndOfList(ObjectKind kind, std::span<const uint8_t> record);
// Fills `record` with the record that ends a list of this kind.
void MakeEndOfList(ObjectKind kind, std::span<uint8_t> record);
uint32_t RecordKey(ObjectKind kind, std::span<const uint8_t> record);

// Index of a process's kind in ProcessObjects::records.
std::size_t ObjectIndex(ObjectKind kind);

struct ProcessObjects {
    RecordBytes process;
    std::array<std::vector<RecordBytes>, kProcessObjectKindCount> records;

    uint32_t ProcessId() const;
    const std::vector<RecordBytes>& Of(ObjectKind kind) const { return records[ObjectIndex(kind)]; }
    std::vector<RecordBytes>& Of(ObjectKind kind) { return records[ObjectIndex(kind)]; }
};

struct DeviceSnapshot {
    std::string takenAtUtc; // "2027-01-05T01:25:49Z"
    std::string deviceName;
    uint16_t cpuArchitecture = 5; // 0 x86, 5 ARM
    uint16_t osMajor = 0;
    RecordBytes systemInfo; // the device information record; empty when it was not read
    std::vector<ProcessObjects> processes; // in the order the device listed them

    // The process of an id, or nullptr.
    const ProcessObjects* Find(uint32_t processId) const;
};

inline constexpr int kSnapshotVersion = 1;

} // namespace kinglet::snapshots
