// Device records: device information (CMD_GET_SYSTEM_INFO), board variables
// (CMD_DEVICE_VARIABLES), debug zones (CMD_DEBUG_ZONES) and the input events
// that follow CMD_SIMULATE_INPUT.
#pragma once

#include "kinglet/protocol/record.h"

#include <string_view>

namespace kinglet::protocol {

// Processor information, version information and memory status as the
// platform's calls fill them, then the agent's own fields.
#define KINGLET_DEVICE_INFO_FIELDS(F)                                                              \
    F(ProcessorArchitecture, U16, 0)                                                               \
    F(ProcessorReserved, U16, 2)                                                                   \
    F(PageSize, U32, 4)                                                                            \
    F(MinAppAddress, U32, 8)                                                                       \
    F(MaxAppAddress, U32, 12)                                                                      \
    F(ActiveProcessorMask, U32, 16)                                                                \
    F(ProcessorCount, U32, 20)                                                                     \
    F(ProcessorType, U32, 24)                                                                      \
    F(AllocationGranularity, U32, 28)                                                              \
    F(ProcessorLevel, U16, 32)                                                                     \
    F(ProcessorRevision, U16, 34)                                                                  \
    F(VersionInfoSize, U32, 36)                                                                    \
    F(MajorVersion, U32, 40)                                                                       \
    F(MinorVersion, U32, 44)                                                                       \
    F(BuildNumber, U32, 48)                                                                        \
    F(PlatformId, U32, 52)                                                                         \
    F(PlatformName, Text, 56, 128)                                                                 \
    F(MemoryStatusSize, U32, 312)                                                                  \
    F(MemoryLoad, U32, 316)                                                                        \
    F(TotalPhysical, U32, 320)                                                                     \
    F(AvailablePhysical, U32, 324)                                                                 \
    F(TotalPageFile, U32, 328)                                                                     \
    F(AvailablePageFile, U32, 332)                                                                 \
    F(TotalVirtual, U32, 336)                                                                      \
    F(AvailableVirtual, U32, 340)                                                                  \
    F(Reserved344, Bytes, 344, 12)                                                                 \
    F(ScreenWidth, U32, 356)                                                                       \
    F(ScreenHeight, U32, 360)                                                                      \
    F(ColourCount, U32, 364)                                                                       \
    F(LocaleId, U32, 368)                                                                          \
    F(LanguageId, U16, 372)                                                                        \
    F(Unused374, U16, 374)                                                                         \
    F(OemInfo, Text, 376, 128)                                                                     \
    F(PlatformType, Text, 632, 128)

// The rows are three platform blocks followed by the agent's own fields. Processor data fills
// bytes 0 to 35, version data 36 to 311 and memory status 312 to 343. The agent's values begin at
// 356 and the last text ends at 632 + 2 * 128 = 888, the record size. Offsets are written out by
// hand, so widening one field means moving each later one and the total.
KINGLET_RECORD(DeviceInfo, 888, kNotListed, KINGLET_DEVICE_INFO_FIELDS);

// The span of the version block inside DeviceInfo: five u32 values (20 bytes) and 128 UTF-16 units
// (256 bytes), so 36 + 276 = 312, where MemoryStatusSize starts. It must change together with the
// PlatformName row.
inline constexpr uint32_t kVersionInfoSize = 276;
// Eight u32 values, from MemoryStatusSize at 312 up to 344, where the reserved bytes begin.
inline constexpr uint32_t kMemoryStatusSize = 32;
// The platform name that enables the board's commands on the desktop.
inline constexpr std::u16string_view kQuillonPlatformName = u"Norvane Quillon Platform";

// The board's variable block, passed through by the agent unchanged.
#define KINGLET_BOARD_VARIABLES_FIELDS(F)                                                          \
    F(Signature, U32, 0)                                                                           \
    F(LoaderVersionMajor, U16, 4)                                                                  \
    F(LoaderVersionMinor, U16, 6)                                                                  \
    F(KernelVersionMajor, U16, 8)                                                                  \
    F(KernelVersionMinor, U16, 10)                                                                 \
    F(IpAddress, Bytes, 12, 4)                                                                     \
    F(SubnetMask, Bytes, 16, 4)                                                                    \
    F(UseDhcp, U32, 20)                                                                            \
    F(Spp, U32, 24)                                                                                \
    F(AutoCount, U32, 28)                                                                          \
    F(LoaderChecksum, U32, 32)                                                                     \
    F(KernelChecksum, U32, 36)                                                                     \
    F(AutoLaunch, U32, 40)                                                                         \
    F(Transport, U32, 44)                                                                          \
    F(Language, U32, 48)                                                                           \
    F(SerialNumber, Bytes, 52, 32)                                                                 \
    F(LoaderBuildTime, Text, 84, 16)                                                               \
    F(LoaderBuildDate, Text, 116, 16)                                                              \
    F(KernelBuildTime, Text, 148, 16)                                                              \
    F(KernelBuildDate, Text, 180, 16)                                                              \
    F(DeviceName, Text, 212, 16)                                                                   \
    F(PageCounter, U32, 244)                                                                       \
    F(Options, U32, 248)                                                                           \
    F(DebugFlag, U32, 252)                                                                         \
    F(Reserved256, Bytes, 256, 60)                                                                 \
    F(Checksum, U32, 316)

// The rows leave no gaps: the reserved bytes run from 256 to 316 and Checksum takes the last four
// bytes. Text counts are in UTF-16 units, so a count of 16 occupies 32 bytes, as from
// LoaderBuildTime at 84 to LoaderBuildDate at 116. SerialNumber is declared as Bytes because it
// holds 8-bit text, which the UTF-16 Text kind would misread; go through SerialNumberOf and
// SetSerialNumber for it.
KINGLET_RECORD(BoardVariables, 320, kNotListed, KINGLET_BOARD_VARIABLES_FIELDS);

// The serial number is 8-bit text, NUL-terminated within its 32 bytes.
std::string_view SerialNumberOf(const BoardVariablesView& variables);
// Stores at most 31 characters and a NUL; the rest of the field is zeroed.
void SetSerialNumber(BoardVariablesRef variables, std::string_view ansiText);

// ZoneNames is an array of 16 names of 32 units each, 16 * 32 * 2 = 1024 bytes. A Text field
// describes a single string, so the array is declared as Bytes and ZoneNameOf and SetZoneName do
// the indexing.
#define KINGLET_DEBUG_ZONE_FIELDS(F)                                                               \
    F(ModuleName, Text, 0, 32)                                                                     \
    F(ZoneNames, Bytes, 64, 1024)                                                                  \
    F(ZoneMask, U32, 1088)

// The meaning of ZoneMask depends on the direction and the outcome: kDebugZoneQuery in a request
// asks for the current state, and after a failed query the field holds an error code. Check
// IsFailedZoneQuery before using it as a mask.
KINGLET_RECORD(DebugZone, 1092, kNotListed, KINGLET_DEBUG_ZONE_FIELDS);

// Together with kDebugZoneNameUnits this must agree with the literal length 1024 of ZoneNames; the
// field list does not derive its length from the two constants.
inline constexpr uint32_t kDebugZoneCount = 16;
// Counted in UTF-16 units, not bytes, and including the NUL; one name slot is therefore 64 bytes.
inline constexpr uint32_t kDebugZoneNameUnits = 32;
// The zone mask that makes CMD_DEBUG_ZONES a query.
inline constexpr uint32_t kDebugZoneQuery = 0xFFFFFFFF;

// Name of zone `zone` (0 to 15).
inline WireText ZoneNameOf(const DebugZoneView& record, uint32_t zone) {
    // The offset is relative to the ZoneNames span, not to the record. Zone 15 starts at 15 * 64 =
    // 960 and ends at 1024, the end of the span, so a larger zone would reach beyond the names.
    // The unit limit keeps a name that fills its slot without a NUL from running into the next
    // one.
    return WireText::Within(record.ZoneNames().data() + zone * 2 * kDebugZoneNameUnits,
                            kDebugZoneNameUnits);
}
// The zone must be 0 to 15, as for ZoneNameOf; zone 16 would start at 64 + 1024 = 1088, which is
// ZoneMask.
inline void SetZoneName(DebugZoneRef record, uint32_t zone, std::u16string_view name) {
    // Here the address is built from the start of the record, so the offset of ZoneNames is added
    // first: zone 2 is written at 64 + 2 * 64 = 192.
    WriteTextField(record.mutable_data() + DebugZoneLayout::ZoneNames.offset +
                       zone * 2 * kDebugZoneNameUnits,
                   kDebugZoneNameUnits, name);
}
// A query failed when the record's first u32 is 0; ZoneMask then holds the error.
inline bool IsFailedZoneQuery(const DebugZoneView& record) {
    // These four bytes are also the first two UTF-16 units of ModuleName. A record with a
    // non-empty module name has a nonzero first unit and so does not count as failed.
    return LoadLE<uint32_t>(record.data()) == 0;
}

// Input events: the type word decides the layout of the rest.
#define KINGLET_INPUT_EVENT_FIELDS(F)                                                              \
    F(Type, U32, 0)                                                                                \
    F(Payload, Bytes, 4, 24)

// Dx and Dy are signed because a relative movement can go left or up. MouseData is unsigned even
// though a wheel turn can be negative: one notch backwards, -120, is carried as 0xFFFFFF88.
#define KINGLET_MOUSE_INPUT_FIELDS(F)                                                              \
    F(Type, U32, 0)                                                                                \
    F(Dx, I32, 4)                                                                                  \
    F(Dy, I32, 8)                                                                                  \
    F(MouseData, U32, 12)                                                                          \
    F(Flags, U32, 16)                                                                              \
    F(Time, U32, 20)                                                                               \
    F(ExtraInfo, U32, 24)

// VirtualKey and ScanCode share the four bytes that hold Dx in a mouse event, so Type has to be
// checked before either layout is used. The key fields end at 20, and the unused bytes fill the
// event up to the common 28.
#define KINGLET_KEYBOARD_INPUT_FIELDS(F)                                                           \
    F(Type, U32, 0)                                                                                \
    F(VirtualKey, U16, 4)                                                                          \
    F(ScanCode, U16, 6)                                                                            \
    F(Flags, U32, 8)                                                                               \
    F(Time, U32, 12)                                                                               \
    F(ExtraInfo, U32, 16)                                                                          \
    F(Unused, Bytes, 20, 8)

// The neutral form for reading an event before its kind is known. All three event records are 28
// bytes with Type at 0, so a stream of events can be stepped through at a fixed size.
KINGLET_RECORD(InputEvent, 28, kNotListed, KINGLET_INPUT_EVENT_FIELDS);
// Applies when Type is kInputMouse.
KINGLET_RECORD(MouseInput, 28, kNotListed, KINGLET_MOUSE_INPUT_FIELDS);
// Applies when Type is kInputKeyboard.
KINGLET_RECORD(KeyboardInput, 28, kNotListed, KINGLET_KEYBOARD_INPUT_FIELDS);

// Zero is a real event type, so an all-zero record is a mouse event and does not end the
// simulation.
inline constexpr uint32_t kInputMouse = 0;
inline constexpr uint32_t kInputKeyboard = 1;
// Any other type ends the simulation; this is the one the desktop sends.
inline constexpr uint32_t kInputEnd = 100;
// A bit for the Flags of a keyboard event. A full keystroke takes two events with the same key,
// the second one carrying this bit.
inline constexpr uint32_t kKeyEventKeyUp = 2;

// Tests for the two known types rather than for kInputEnd, so 100 ends the simulation and so does
// 2 or another unknown value. A new event type has to be added here, or its first event will be
// taken as the end.
inline bool EndsInputSimulation(const InputEventView& event) {
    return event.Type() != kInputMouse && event.Type() != kInputKeyboard;
}

} // namespace kinglet::protocol
