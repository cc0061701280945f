// Handle records of CMD_LIST_HANDLES: a common part and a detail area whose
// layout depends on the object's type number or type tag. Each detail layout
// is a view over the same 1168 bytes; DetailKindOf picks the one that applies.
#pragma once

#include "kinglet/protocol/record.h"

#include <array>
#include <string_view>

namespace kinglet::protocol {

// The first 36 bytes of each handle layout. The detail lists below expand this list first, which
// gives the common fields the same offsets in all of them and keeps the rows in ascending order. A
// field added here would shift the detail area, so the detail offsets and kHandleDetailOffset
// would have to move with it.
#define KINGLET_HANDLE_COMMON_FIELDS(F)                                                            \
    F(RecordSize, U32, 0)                                                                          \
    F(HandleValue, U32, 4)                                                                         \
    F(AccessKey, U32, 8)                                                                           \
    F(TotalRefCount, U32, 12)                                                                      \
    F(ProcessRefCount, U32, 16)                                                                    \
    F(ObjectType, U32, 20)                                                                         \
    F(TypeTag, Bytes, 24, 4)                                                                       \
    F(ObjectAddress, U32, 28)                                                                      \
    F(ExtraInfo, U32, 32)

// The layout to start from when the object type is not yet known: the detail area stays raw bytes,
// 36 + 1132 = 1168.
#define KINGLET_HANDLE_FIELDS(F)                                                                   \
    KINGLET_HANDLE_COMMON_FIELDS(F)                                                                \
    F(Detail, Bytes, 36, 1132)

// The name takes 260 units, or 520 bytes, so EventWord follows at 40 + 520 = 560. Bytes after 564
// belong to the record but have no field in this layout.
#define KINGLET_HANDLE_EVENT_FIELDS(F)                                                             \
    KINGLET_HANDLE_COMMON_FIELDS(F)                                                                \
    F(EventFlags0, U8, 36)                                                                         \
    F(Signalled, U8, 37)                                                                           \
    F(EventFlags2, U8, 38)                                                                         \
    F(EventFlags3, U8, 39)                                                                         \
    F(EventName, Text, 40, 260)                                                                    \
    F(EventWord, U32, 560)

// LockCount is a 16-bit value directly after two single bytes, which keeps OwnerThreadId on a
// four-byte boundary at 40.
#define KINGLET_HANDLE_MUTEX_FIELDS(F)                                                             \
    KINGLET_HANDLE_COMMON_FIELDS(F)                                                                \
    F(MutexByte0, U8, 36)                                                                          \
    F(MutexByte1, U8, 37)                                                                          \
    F(LockCount, U16, 38)                                                                          \
    F(OwnerThreadId, U32, 40)                                                                      \
    F(MutexName, Text, 44, 260)

// Type 6: the object's first four bytes, each sign-extended to 16 bits.
#define KINGLET_HANDLE_TYPE6_FIELDS(F)                                                             \
    KINGLET_HANDLE_COMMON_FIELDS(F)                                                                \
    F(Value0, U16, 36)                                                                             \
    F(Value1, U16, 38)                                                                             \
    F(Value2, U16, 40)                                                                             \
    F(Value3, U16, 42)

// The only numbered type here whose detail is made up of u32 words alone; it ends at 64 and has no
// name field.
#define KINGLET_HANDLE_SOCKET_FIELDS(F)                                                            \
    KINGLET_HANDLE_COMMON_FIELDS(F)                                                                \
    F(AddressFamily, U32, 36)                                                                      \
    F(SocketType, U32, 40)                                                                         \
    F(SocketProtocol, U32, 44)                                                                     \
    F(SocketWord0, U32, 48)                                                                        \
    F(SocketWord1, U32, 52)                                                                        \
    F(SocketWord2, U32, 56)                                                                        \
    F(SocketWord3, U32, 60)

// The three counters put the name at 48, while an event has it at 40 and a mutex at 44. A name
// read through the wrong layout would start a few bytes off, so choose the layout with
// DetailKindOf first.
#define KINGLET_HANDLE_SEMAPHORE_FIELDS(F)                                                         \
    KINGLET_HANDLE_COMMON_FIELDS(F)                                                                \
    F(Count, U32, 36)                                                                              \
    F(MaximumCount, U32, 40)                                                                       \
    F(PendingCount, U32, 44)                                                                       \
    F(SemaphoreName, Text, 48, 260)

// Fields continue after the name here: 60 + 520 = 580 for MappingWord6, then four raw bytes up to
// 588.
#define KINGLET_HANDLE_FILE_MAPPING_FIELDS(F)                                                      \
    KINGLET_HANDLE_COMMON_FIELDS(F)                                                                \
    F(MappingWord0, U32, 36)                                                                       \
    F(MappingWord1, U32, 40)                                                                       \
    F(MappingWord2, U32, 44)                                                                       \
    F(MappingWord3, U32, 48)                                                                       \
    F(MappingWord4, U32, 52)                                                                       \
    F(MappingWord5, U32, 56)                                                                       \
    F(MappingName, Text, 60, 260)                                                                  \
    F(MappingWord6, U32, 580)                                                                      \
    F(MappingBytes, Bytes, 584, 4)

// Open device ("W32D"): four words of the open-handle structure, then the
// device structure's driver words unchanged and its further fields. Where the device prefix sits
// depends on the OS version, hence two layouts.
#define KINGLET_HANDLE_OPEN_DEVICE_OS5_FIELDS(F)                                                   \
    KINGLET_HANDLE_COMMON_FIELDS(F)                                                                \
    F(OpenWord0, U32, 36)                                                                          \
    F(OpenWord1, U32, 40)                                                                          \
    F(OpenWord2, U32, 44)                                                                          \
    F(OpenWord3, U32, 48)                                                                          \
    F(DriverWords, Bytes, 52, 60)                                                                  \
    F(DeviceFlags, U16, 112)                                                                       \
    F(Unused114, U16, 114)                                                                         \
    F(DeviceReferences, U32, 116)                                                                  \
    F(DeviceParent, U32, 120)                                                                      \
    F(DeviceActivateId, U32, 124)                                                                  \
    F(DeviceNames, Bytes, 128, 520)                                                                \
    F(DeviceName, Text, 648, 259)

// The driver words are 56 bytes here against 60 in the OS 5 layout, so the fields after them sit
// at other offsets: DeviceFlags is at 122 instead of 112 and DeviceReferences at 128 instead of
// 116. The prefix has a field of its own, while OS 5 keeps it as the first string in DeviceNames.
// DeviceName is at 648 in both layouts.
#define KINGLET_HANDLE_OPEN_DEVICE_OS4_FIELDS(F)                                                   \
    KINGLET_HANDLE_COMMON_FIELDS(F)                                                                \
    F(OpenWord0, U32, 36)                                                                          \
    F(OpenWord1, U32, 40)                                                                          \
    F(OpenWord2, U32, 44)                                                                          \
    F(OpenWord3, U32, 48)                                                                          \
    F(DriverWords, Bytes, 52, 56)                                                                  \
    F(DeviceId, U32, 108)                                                                          \
    F(DevicePowerOn, U32, 112)                                                                     \
    F(DevicePrefix, Text, 116, 3)                                                                  \
    F(DeviceFlags, U16, 122)                                                                       \
    F(DeviceFsdData, U32, 124)                                                                     \
    F(DeviceReferences, U32, 128)                                                                  \
    F(Unused132, Bytes, 132, 516)                                                                  \
    F(DeviceName, Text, 648, 259)

// The name field has only 64 units, against 260 for the other named objects, so with its NUL it
// holds at most 63 characters.
#define KINGLET_HANDLE_FILE_FIELDS(F)                                                              \
    KINGLET_HANDLE_COMMON_FIELDS(F)                                                                \
    F(FileName, Text, 36, 64)

// The general view, used to read the common fields and to decide on a detail layout. The records
// below describe the same 1168 bytes, so their sizes have to stay equal for a list of mixed
// objects to be walked at one step.
KINGLET_RECORD(Handle, 1168, kFirstWordZero, KINGLET_HANDLE_FIELDS);
// For HandleDetailKind::Event.
KINGLET_RECORD(EventHandle, 1168, kFirstWordZero, KINGLET_HANDLE_EVENT_FIELDS);
KINGLET_RECORD(MutexHandle, 1168, kFirstWordZero, KINGLET_HANDLE_MUTEX_FIELDS);
// The values are sign-extended bytes but the fields are unsigned: an object byte of 0xFF arrives
// as 0xFFFF and reads as 65535, not -1. Convert to a signed 16-bit type where the sign matters;
// the low byte is the original byte.
KINGLET_RECORD(Type6Handle, 1168, kFirstWordZero, KINGLET_HANDLE_TYPE6_FIELDS);
KINGLET_RECORD(SocketHandle, 1168, kFirstWordZero, KINGLET_HANDLE_SOCKET_FIELDS);
KINGLET_RECORD(SemaphoreHandle, 1168, kFirstWordZero, KINGLET_HANDLE_SEMAPHORE_FIELDS);
KINGLET_RECORD(FileMappingHandle, 1168, kFirstWordZero, KINGLET_HANDLE_FILE_MAPPING_FIELDS);
// Use this only for a device known to run OS 5. Read with the other layout, the same record would
// give DeviceFlags from offset 122, which here is the upper half of DeviceParent.
// ForEachDeviceName takes this view because only this layout has the DeviceNames area.
KINGLET_RECORD(OpenDeviceOs5Handle, 1168, kFirstWordZero, KINGLET_HANDLE_OPEN_DEVICE_OS5_FIELDS);
// The OS 4 counterpart; the record has no version field, so the caller must know the device's
// version from elsewhere.
KINGLET_RECORD(OpenDeviceOs4Handle, 1168, kFirstWordZero, KINGLET_HANDLE_OPEN_DEVICE_OS4_FIELDS);
KINGLET_RECORD(FileHandle, 1168, kFirstWordZero, KINGLET_HANDLE_FILE_FIELDS);

// Eight u32 fields and the four tag bytes, 9 * 4 = 36. The field lists repeat this number as a
// literal.
inline constexpr uint32_t kHandleDetailOffset = 36;

// Object type numbers with a detail area.
inline constexpr uint32_t kHandleTypeEvent = 4;
// The numbers have gaps, so they cannot serve as an index into a table of layouts.
inline constexpr uint32_t kHandleTypeMutex = 5;
inline constexpr uint32_t kHandleType6 = 6;
inline constexpr uint32_t kHandleTypeSocket = 11;
inline constexpr uint32_t kHandleTypeSemaphore = 13;
inline constexpr uint32_t kHandleTypeFileMapping = 14;
// No record above lays out a detail area for this type; its handles are read through the common
// fields.
inline constexpr uint32_t kHandleTypeCriticalSection = 254;

using TypeTag = std::array<std::byte, 4>;

// The four tag bytes of an ASCII tag such as "W32D".
constexpr TypeTag MakeTypeTag(std::string_view ascii) {
    // The text must have at least four characters, and further ones are ignored. Tags are kept as
    // bytes in wire order, so "W32D" is 0x57 0x33 0x32 0x44 and comparing it does not depend on
    // the byte order of the host.
    return {std::byte(ascii[0]), std::byte(ascii[1]), std::byte(ascii[2]), std::byte(ascii[3])};
}

// Objects with this tag have two possible layouts, so a match still leaves the choice between OS 4
// and OS 5 to the caller.
inline constexpr TypeTag kTagOpenDevice = MakeTypeTag("W32D");
// Marks a file, whose detail is read with FileHandle.
inline constexpr TypeTag kTagFile = MakeTypeTag("PFSD");
// A critical section carries the first two UTF-16 units of "CRIT".
inline constexpr TypeTag kTagCriticalSection = {std::byte{'C'}, std::byte{0}, std::byte{'R'},
                                                std::byte{0}};

// The result of DetailKindOf. Most kinds lead straight to one record type. None and
// CriticalSection have no detail record of their own, and OpenDevice needs the device's OS version
// as well. A new kind needs a field list, a record of the same 1168 bytes and a case in
// DetailKindOf.
enum class HandleDetailKind {
    None, // unknown type: the detail area is all zero
    Event,
    Mutex,
    Type6,
    Socket,
    Semaphore,
    FileMapping,
    OpenDevice, // read with the OS 4 or OS 5 layout, by the device's version
    File,
    CriticalSection,
};

// The comparison is against the TypeTag field at offset 24, not the ObjectType number at 20; the
// two are separate fields of the common part.
bool HasTypeTag(const HandleView& handle, const TypeTag& tag);

// Which detail layout applies to a handle record: by tag for open devices and
// files, otherwise by type number.
HandleDetailKind DetailKindOf(const HandleView& handle);

// The names an OS 5 open-device record keeps from offset 128: the device
// prefix, then its further names, each NUL-terminated. Calls `visit` for each
// non-empty name, stopping at an empty one or the end of the area.
template <class Visit>
void ForEachDeviceName(const OpenDeviceOs5HandleView& handle, Visit&& visit) {
    // The area is 520 bytes, so there are 260 units to walk. Positions below count UTF-16 units
    // and are doubled only to form an address.
    const auto area = handle.DeviceNames();
    std::size_t unit = 0;
    const std::size_t units = area.size() / 2;
    while (unit < units) {
        // The limit is what remains of the area, so a last name without a NUL ends at the area's
        // edge instead of running on into DeviceName at 648.
        const WireText name = WireText::Within(area.data() + 2 * unit, units - unit);
        // Two NULs in a row, or a zeroed remainder, end the list. An area that starts with a NUL
        // gives no calls at all.
        if (name.empty()) {
            return;
        }
        // The visitor is called as an lvalue and not forwarded, because it may be called several
        // times.
        visit(name);
        // Steps over the name and its NUL. With "COM" and then "COM1:" stored, the position goes
        // from 0 to 4 and then to 10, where an empty name stops the walk. A name that fills the
        // area without a NUL leaves the position one past the end, which the loop condition also
        // accepts as finished.
        unit += name.size() + 1;
    }
}

} // namespace kinglet::protocol
