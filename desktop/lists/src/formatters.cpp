#include "kinglet/protocol/handle_record.h"
#include "kinglet/protocol/memory_records.h"
#include "kinglet/protocol/process_path_area.h"
#include "kinglet/protocol/thread_record.h"
#include "kinglet/protocol/window_record.h"

#include <cstdio>
#include <ctime>
#include <kinglet/lists/formatters.h>
#include <optional>

namespace kinglet::lists {
namespace {

namespace wire = kinglet::protocol;

// The whole record a column's field lies in, viewed as the record kind the
// formatter knows it to be; empty when the stored record is too short for it.
template <class View> std::optional<View> RecordAs(const FieldRef& field) {
    return wire::ViewOf<View>(wire::AsBytes(field.record.data(), field.record.size()));
}

// Type 6 objects keep their name at the start of the detail area.
constexpr wire::TextField kType6Name{wire::kHandleDetailOffset, 260};

// Formats into a local array one unit larger than the buffer's capacity, which leaves room for the
// terminator. snprintf returns the length the full text would have had, so the length is cut to
// what the array holds before the view is built. An error or an empty result appends nothing.
template <typename... Args> void Print(FormatBuffer& out, const char* format, Args... args) {
    char text[FormatBuffer::kCapacity + 1];
    const int n = std::snprintf(text, sizeof text, format, args...);
    if (n > 0) {
        out.AppendAscii(std::string_view(text, std::min<size_t>(n, sizeof text - 1)));
    }
}

// The number as printf's "%0*X" writes it (upper-case hex, at least `digits`
// digits) and as its "%d" does; the list formatters' common cases, without
// printf's cost on every cell.
void AppendHex(FormatBuffer& out, uint32_t value, int digits = 1) {
    char16_t text[8];
    int count = 0;
    do {
        text[count++] = u"0123456789ABCDEF"[value & 15];
        value >>= 4;
    } while (value != 0);
    while (count < digits) {
        text[count++] = u'0';
    }
    while (count > 0) {
        out.Append(text[--count]);
    }
}
void AppendDecimal(FormatBuffer& out, int64_t value) {
    if (value < 0) {
        out.Append(u'-');
    }
    uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : value;
    char16_t text[20];
    int count = 0;
    do {
        text[count++] = static_cast<char16_t>(u'0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    while (count > 0) {
        out.Append(text[--count]);
    }
}

// Copies a text unit by unit (the record's bytes need not be aligned).
void AppendText(FormatBuffer& out, const FieldRef& field) {
    const auto bytes = field.Bytes();
    // Units are built from two bytes, low byte first. An odd last byte is ignored, and the text
    // ends at a zero unit or at the end of the field, so a field filled to its last unit needs no
    // terminator.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const auto unit = static_cast<char16_t>(bytes[i] | bytes[i + 1] << 8);
        if (unit == 0) {
            break;
        }
        out.Append(unit);
    }
}

void AppendText(FormatBuffer& out, const wire::WireText& text) {
    for (size_t i = 0; i < text.size(); ++i) {
        out.Append(text[i]);
    }
}

// Orders by unit value, not by language rules or ignoring case. When one text is the start of the
// other, the shorter comes first: "ab" sorts before "abc".
int CompareWireTexts(const wire::WireText& a, const wire::WireText& b) {
    const size_t common = std::min(a.size(), b.size());
    for (size_t i = 0; i < common; ++i) {
        if (a[i] != b[i]) {
            return a[i] < b[i] ? -1 : 1;
        }
    }
    return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

// Compares rather than subtracts, so large unsigned values cannot wrap: 1 against 0xFFFFFFFF gives
// -1. Smaller unsigned types widen to 64 bits without change.
int Order(uint64_t a, uint64_t b) {
    return a < b ? -1 : a > b ? 1 : 0;
}

// Does for raw fields what CompareWireTexts does for bounded texts. Past the end of a field the
// unit reads as 0, so the end of the field and a terminator count the same, and fields of
// different lengths can be compared. The loop stops at the first difference or when both texts
// have ended.
int CompareTexts(const FieldRef& a, const FieldRef& b) {
    const auto ba = a.Bytes();
    const auto bb = b.Bytes();
    for (size_t i = 0;; i += 2) {
        const uint32_t ua = i + 1 < ba.size() ? (ba[i] | ba[i + 1] << 8) : 0;
        const uint32_t ub = i + 1 < bb.size() ? (bb[i] | bb[i + 1] << 8) : 0;
        if (ua != ub) {
            return ua < ub ? -1 : 1;
        }
        if (ua == 0) {
            return 0;
        }
    }
}

// A name and the bits it stands for; AppendFlagNames and FormatHeapFlags walk tables of these in
// order, so the table order is the order in the cell.
struct FlagName {
    const char* name;
    uint32_t value;
};

// Several entries share bits or are combinations, so one value can produce more than one name.
// Entries with value 0 share no bit with a value and are not printed.
constexpr FlagName kStyles[] = {
    {"BORDER", 0x00800000},
    {"CAPTION", 0x00C00000},
    {"CHILD", 0x40000000},
    {"CHILDWINDOW", 0x40000000},
    {"CLIPCHILDREN", 0x02000000},
    {"CLIPSIBLINGS", 0x04000000},
    {"DLGFRAME", 0x00400000},
    {"GROUP", 0x00020000},
    {"HSCROLL", 0x00100000},
    {"ICONIC", 0x20000000},
    {"MAXIMIZE", 0x01000000},
    {"MAXIMIZEBOX", 0x00010000},
    {"MINIMIZE", 0x20000000},
    {"MINIMIZEBOX", 0x00020000},
    {"OVERLAPPED", 0},
    {"OVERLAPPEDWINDOW", 0x00CF0000},
    {"POPUP", 0x80000000},
    {"POPUPWINDOW", 0x80880000},
    {"SIZEBOX", 0x00040000},
    {"SYSMENU", 0x00080000},
    {"TABSTOP", 0x00010000},
    {"THICKFRAME", 0x00040000},
    {"TILED", 0},
    {"TILEDWINDOW", 0x00CF0000},
    {"VISIBLE", 0x10000000},
    {"VSCROLL", 0x00200000},
};

constexpr FlagName kExStyles[] = {
    {"ACCEPTFILES", 0x10},
    {"APPWINDOW", 0x40000},
    {"CLIENTEDGE", 0x200},
    {"CONTEXTHELP", 0x400},
    {"CONTROLPARENT", 0x10000},
    {"DLGMODALFRAME", 0x1},
    {"LAYERED", 0x80000},
    {"LAYOUTRTL", 0x400000},
    {"LEFT", 0},
    {"LEFTSCROLLBAR", 0x4000},
    {"LTRREADING", 0},
    {"MDICHILD", 0x40},
    {"NOACTIVATE", 0x08000000},
    {"NOINHERITLAYOUT", 0x100000},
    {"NOPARENTNOTIFY", 0x4},
    {"OVERLAPPEDWINDOW", 0x300},
    {"PALETTEWINDOW", 0x188},
    {"RIGHT", 0x1000},
    {"RIGHTSCROLLBAR", 0},
    {"RTLREADING", 0x2000},
    {"STATICEDGE", 0x20000},
    {"TOOLWINDOW", 0x80},
    {"TOPMOST", 0x8},
    {"TRANSPARENT", 0x20},
    {"WINDOWEDGE", 0x100},
};

constexpr FlagName kStatus[] = {{"Visible", 1}, {"Enable", 2}, {"Unicode", 4}};

// Appends the names whose bits overlap the value, joined by '|'. One common bit is enough, so an
// entry made of several bits matches even when just part of it is set. With kStatus, 5 gives
// "Visible|Unicode", since 5 & 1 and 5 & 4 are nonzero and 5 & 2 is zero.
template <size_t N>
void AppendFlagNames(FormatBuffer& out, uint32_t value, const FlagName (&table)[N]) {
    bool any = false;
    for (const auto& entry : table) {
        // Once the buffer is full, further names could not be seen, so the walk stops.
        if (out.Length() >= FormatBuffer::kCapacity) {
            break;
        }
        if ((entry.value & value) != 0) {
            out.AppendAscii(entry.name);
            out.Append(u'|');
            any = true;
        }
    }
    // Removes the separator left after the last name. The last unit is checked because a full
    // buffer may end inside a name instead of on a separator.
    if (any && !out.View().empty() && out.View().back() == u'|') {
        out.TrimLast();
    }
}

// The object name of a handle record, by its type and tag (empty when none).
// Each name is read within its own field.
wire::WireText ObjectName(const FieldRef& field) {
    const auto handle = RecordAs<wire::HandleView>(field);
    if (!handle) {
        return {};
    }
    // The typed views below are given just the start of the record, so the return for a short
    // record has to stay ahead of them.
    const std::byte* record = handle->data();
    switch (handle->ObjectType()) {
    case wire::kHandleTypeEvent:
        return wire::EventHandleView(record).EventName();
    case wire::kHandleTypeMutex:
        return wire::MutexHandleView(record).MutexName();
    case wire::kHandleType6:
        return handle->Get(kType6Name);
    case wire::kHandleTypeSemaphore:
        return wire::SemaphoreHandleView(record).SemaphoreName();
    case wire::kHandleTypeFileMapping:
        return wire::FileMappingHandleView(record).MappingName();
    default:
        break;
    }
    // Reached for object types the switch does not name; these are told apart by their type tag
    // instead.
    if (wire::HasTypeTag(*handle, wire::kTagOpenDevice)) {
        return wire::OpenDeviceOs5HandleView(record).DeviceName();
    }
    if (wire::HasTypeTag(*handle, wire::kTagFile)) {
        return wire::FileHandleView(record).FileName();
    }
    return {};
}

// The process record's path area, or nothing for a record too short to hold one.
std::optional<wire::ProcessPathArea> PathArea(const FieldRef& field) {
    const auto process = RecordAs<wire::ProcessView>(field);
    if (!process) {
        return std::nullopt;
    }
    return wire::ReadProcessPathArea(*process);
}

// The command line that follows the path, empty when there is none.
wire::WireText CommandLine(const FieldRef& field) {
    const auto area = PathArea(field);
    return area ? area->commandLine : wire::WireText{};
}

// Memory list rows: a region summary, or a block inside the region before it.
std::optional<wire::MemoryView> MemoryRow(const FieldRef& field) {
    return RecordAs<wire::MemoryView>(field);
}

bool IsSubBlock(const wire::MemoryView& row) {
    return wire::IsBlockRecord(row);
}

} // namespace

void FormatDecimal(FormatBuffer& out, const FieldRef& f, const FormatContext&) {
    AppendDecimal(out, f.I32());
}
void FormatHex(FormatBuffer& out, const FieldRef& f, const FormatContext&) {
    out.AppendAscii("0x");
    AppendHex(out, f.U32());
}
void FormatHex8(FormatBuffer& out, const FieldRef& f, const FormatContext&) {
    out.AppendAscii("0x");
    AppendHex(out, f.U32(), 8);
}
void FormatByte(FormatBuffer& out, const FieldRef& f, const FormatContext&) {
    AppendDecimal(out, f.U8());
}
void FormatWord(FormatBuffer& out, const FieldRef& f, const FormatContext&) {
    AppendDecimal(out, f.U16());
}
void FormatText(FormatBuffer& out, const FieldRef& f, const FormatContext&) {
    AppendText(out, f);
}
void FormatPercent(FormatBuffer& out, const FieldRef& f, const FormatContext&) {
    Print(out, "%02d", f.I32());
}
void FormatMilliseconds(FormatBuffer& out, const FieldRef& f, const FormatContext&) {
    const uint32_t ms = f.U32();
    Print(out, "%01u.%03u", ms / 1000, ms % 1000);
}
void FormatTotalTime(FormatBuffer& out, const FieldRef& f, const FormatContext&) {
    const uint32_t ms = f.U32() + f.U32(4);
    Print(out, "%01u.%03u", ms / 1000, ms % 1000);
}

void FormatLocalTime(FormatBuffer& out, const FieldRef& f, const FormatContext&) {
    // A file time counts 100 ns units since 1601-01-01.
    const uint64_t local = f.U32() | static_cast<uint64_t>(f.U32(4)) << 32;
    constexpr uint64_t kUnixEpoch = 116444736000000000ull;
    // Leaves the cell empty for times before 1970 or after the year 9999. 253402300799 is the last
    // second of 9999 counted from 1970, and 11644473600 is the number of seconds from 1601 to
    // 1970, so the sum matches the 1601 base of the value. The first test also keeps the
    // subtraction below from wrapping.
    if (local < kUnixEpoch || local / 10000000 > 253402300799ull + 11644473600ull) {
        return;
    }
    const auto localSeconds = static_cast<time_t>((local - kUnixEpoch) / 10000000);
    // The 1970 offset is a whole number of seconds, so the milliseconds can be taken from the
    // value without subtracting it.
    const unsigned milliseconds = static_cast<unsigned>((local / 10000) % 1000);
    // Local to universal: read the value's calendar fields as local time.
    std::tm fields{};
    if (gmtime_r(&localSeconds, &fields) == nullptr) {
        return;
    }
    // Lets mktime decide from the date whether daylight saving time applies; the zero left by
    // gmtime_r would mean standard time.
    fields.tm_isdst = -1;
    // gmtime_r only split the value into calendar fields. mktime reads these in the host's time
    // zone, and the second gmtime_r prints the result as universal time: at two hours ahead of
    // UTC, a stored 12:00 shows as 10:00.
    const time_t universal = mktime(&fields);
    std::tm split{};
    if (universal == static_cast<time_t>(-1) || gmtime_r(&universal, &split) == nullptr) {
        return;
    }
    Print(out, "%04d/%02d/%02d %02d:%02d:%02d.%03d", split.tm_year + 1900, split.tm_mon + 1,
          split.tm_mday, split.tm_hour, split.tm_min, split.tm_sec, static_cast<int>(milliseconds));
}

void FormatAddressRange(FormatBuffer& out, const FieldRef& f, const FormatContext&) {
    const uint32_t base = f.U32();
    // The second number is base plus the size stored in the next four bytes, so it is the first
    // address past the range: base 0x10000 and size 0x2000 end at 0x00012000.
    Print(out, "0x%08X -- 0x%08X", base, base + f.U32(4));
}
void FormatVersion(FormatBuffer& out, const FieldRef& f, const FormatContext&) {
    const uint32_t v = f.U16();
    // The low byte is printed first, then the high one: 0x0105 gives 5.1.
    Print(out, "%u.%u", v & 255, v >> 8);
}
// Tests one byte, where FormatYesIfSet tests four. A zero leaves the cell empty rather than saying
// No.
void FormatYesIfByteSet(FormatBuffer& out, const FieldRef& f, const FormatContext&) {
    if (f.U8() != 0) {
        out.AppendAscii("Yes");
    }
}
void FormatYesIfSet(FormatBuffer& out, const FieldRef& f, const FormatContext&) {
    if (f.U32() != 0) {
        out.AppendAscii("Yes");
    }
}

// The same number means different things before and from OS version 5: 2 is "Normal" in the old
// table and "ExtIMG" in the new.
void FormatFileType(FormatBuffer& out, const FieldRef& f, const FormatContext& context) {
    static constexpr const char* kOld[] = {"", "PPFS", "Normal", "ROM", "ExtIMG", "", "", "", ""};
    static constexpr const char* kNew[] = {"", "", "ExtIMG", "ExtXIP", "", "", "", "ROM", "Normal"};
    const uint32_t value = f.U8();
    // The one check guards both tables, so they must keep the same length. Numbers beyond them
    // leave the cell empty.
    if (value < std::size(kOld)) {
        out.AppendAscii(context.osMajor >= 5 ? kNew[value] : kOld[value]);
    }
}

// The meaning depends on the OS version as in FormatFileType: 0 is "No" before version 5 and
// "Full" from it on. Both tables need the same length here too.
void FormatPageable(FormatBuffer& out, const FieldRef& f, const FormatContext& context) {
    static constexpr const char* kOld[] = {"No", "Full", "No Pageout", ""};
    static constexpr const char* kNew[] = {"Full", "Part", "No", "N/A"};
    const uint32_t value = f.U16();
    if (value < std::size(kOld)) {
        out.AppendAscii(context.osMajor >= 5 ? kNew[value] : kOld[value]);
    }
}

void FormatPriority(FormatBuffer& out, const FieldRef& f, const FormatContext&) {
    static constexpr const char* kNames[] = {"Time Critical", "Highest", "Normal Above", "Normal",
                                             "Normal Below",  "Lowest",  "Idle Above",   "Idle"};
    const int32_t p = f.I32();
    // The eight names cover 248 to 255, which keeps p - 248 within the table: 251 has index 3 and
    // prints "251 - Normal".
    if (p >= 248 && p <= 255) {
        Print(out, "%d - %s", p, kNames[p - 248]);
    } else if (p >= 153 && p <= 247) {
        Print(out, "%d - Real-time Below", p);
    } else if (p >= 97 && p <= 152) {
        Print(out, "%d - Real-time", p);
    } else if (p >= 0 && p <= 96) {
        Print(out, "%d - Real-time Above)", p);
    } else {
        // A number outside 0 to 255 is shown bare.
        Print(out, "%d", p);
    }
}

void FormatThreadState(FormatBuffer& out, const FieldRef& f, const FormatContext&) {
    static constexpr const char* kWait[] = {"SIGNALLED", "PROCESSING", "BLOCKED"};
    static constexpr const char* kRun[] = {"RUNNING", "RUNNABLE", "BLOCKED", "NEEDRUN"};
    const auto thread = RecordAs<wire::ThreadCommonView>(f);
    if (!thread) {
        return;
    }
    const uint32_t wait = thread->WaitState();
    const uint32_t state = thread->RunState();
    // A wait state with a name takes precedence; the run state is consulted only when the wait
    // state lies outside kWait. If both are out of range the cell reads UNKNOWN.
    if (wait < std::size(kWait)) {
        Print(out, "%s", kWait[wait]);
    } else {
        Print(out, "%s", state < std::size(kRun) ? kRun[state] : "UNKNOWN");
    }
}

void FormatThreadMode(FormatBuffer& out, const FieldRef& f, const FormatContext&) {
    out.AppendAscii(f.U8() != 0 ? "Kernel" : "User");
}

void FormatCommandLine(FormatBuffer& out, const FieldRef& f, const FormatContext&) {
    AppendText(out, CommandLine(f));
}

void FormatHandleType(FormatBuffer& out, const FieldRef& f, const FormatContext&) {
    const auto handle = RecordAs<wire::HandleView>(f);
    if (!handle) {
        return;
    }
    // Checked before the tag, so critical sections show this fixed word and not their tag bytes.
    if (handle->ObjectType() == wire::kHandleTypeCriticalSection) {
        out.AppendAscii("CritSec");
        return;
    }
    for (const std::byte tagByte : handle->TypeTag()) {
        // The tag is a run of single bytes, so each one is widened to a character.
        out.Append(static_cast<char16_t>(tagByte));
    }
}

void FormatObjectName(FormatBuffer& out, const FieldRef& f, const FormatContext&) {
    AppendText(out, ObjectName(f));
}

namespace {

void AppendSocketProtocol(FormatBuffer& out, const wire::SocketHandleView& socket) {
    constexpr uint32_t kInternet = 2;
    constexpr uint32_t kStream = 1;
    // Other families and socket types add nothing, which leaves the description empty unless a
    // device prefix is put there later.
    if (socket.AddressFamily() != kInternet || socket.SocketType() != kStream) {
        return;
    }
    switch (socket.SocketProtocol()) {
    case 0:
        out.AppendAscii("IP");
        break;
    case 1:
        out.AppendAscii("ICMP");
        break;
    case 2:
        out.AppendAscii("IGMP");
        break;
    case 6:
        out.AppendAscii("TCP");
        break;
    case 17:
        out.AppendAscii("UDP");
        break;
    default:
        break;
    }
}

// An open device's prefix replaces whatever the type gave.
void ReplaceWithDevicePrefix(FormatBuffer& out, const wire::HandleView& handle,
                             const FormatContext& context) {
    if (context.osMajor >= 5) {
        const auto names = wire::OpenDeviceOs5HandleView(handle.data()).DeviceNames();
        // The size is halved because names is measured in bytes and a unit takes two.
        const auto prefix = wire::WireText::Within(names.data(), names.size() / 2);
        // With an empty prefix the text written for the object type stays.
        if (!prefix.empty()) {
            out.Clear();
            out.AppendAscii("Prefix: ");
            AppendText(out, prefix);
        }
        return;
    }
    // The old prefix has no terminator: exactly three units, whatever they hold.
    const std::byte* prefix = handle.data() + wire::OpenDeviceOs4HandleLayout::DevicePrefix.offset;
    // A zero first unit means there is no prefix, and the earlier text is kept.
    if (wire::LoadLE<char16_t>(prefix) != 0) {
        out.Clear();
        out.AppendAscii("Prefix: ");
        for (size_t i = 0; i < wire::OpenDeviceOs4HandleLayout::DevicePrefix.units; ++i) {
            out.Append(wire::LoadLE<char16_t>(prefix + 2 * i));
        }
    }
}

} // namespace

// Builds the text in two steps: the object type picks the details to print, then the type tag is
// tested by itself. The second step must come last, because for an open device it may clear the
// buffer and write its prefix instead. Types without details of their own leave the cell empty.
void FormatHandleDescription(FormatBuffer& out, const FieldRef& f, const FormatContext& context) {
    const auto handle = RecordAs<wire::HandleView>(f);
    if (!handle) {
        return;
    }
    const std::byte* record = handle->data();
    switch (handle->ObjectType()) {
    case wire::kHandleTypeEvent:
        Print(out, "state:%s",
              wire::EventHandleView(record).Signalled() != 0 ? "SIGNALED" : "RESET");
        break;
    case wire::kHandleTypeMutex: {
        const wire::MutexHandleView mutex(record);
        Print(out, "LockCount:%d; Owner:0x%08X", static_cast<int>(mutex.LockCount()),
              mutex.OwnerThreadId());
        break;
    }
    case wire::kHandleTypeSocket:
        AppendSocketProtocol(out, wire::SocketHandleView(record));
        break;
    case wire::kHandleTypeSemaphore: {
        const wire::SemaphoreHandleView semaphore(record);
        // The counts are shown as signed numbers, so a value with its top bit set prints as
        // negative.
        Print(out, "count:%d; max count: %d; pending: %d", static_cast<int32_t>(semaphore.Count()),
              static_cast<int32_t>(semaphore.MaximumCount()),
              static_cast<int32_t>(semaphore.PendingCount()));
        break;
    }
    default:
        break;
    }
    if (wire::HasTypeTag(*handle, wire::kTagOpenDevice)) {
        ReplaceWithDevicePrefix(out, *handle, context);
    }
}

void FormatHeapFlags(FormatBuffer& out, const FieldRef& f, const FormatContext&) {
    static constexpr FlagName kWords[] = {
        {"Fixed", 1}, {"Free ", 2}, {"Moveable ", 4}, {"Decommit ", 8}, {"Big Block", 16}};
    const uint32_t flags = f.U32();
    bool first = true;
    for (const auto& word : kWords) {
        if ((flags & word.value) != 0) {
            // The separator goes in front of later words, so nothing has to be trimmed as in
            // AppendFlagNames. Some names end in a space that stays in the text: 5 gives
            // "Fixed|Moveable " with the space.
            if (!first) {
                out.Append(u'|');
            }
            out.AppendAscii(word.name);
            first = false;
        }
    }
}

void FormatRect(FormatBuffer& out, const FieldRef& f, const FormatContext&) {
    // Four signed 32-bit values at offsets 0, 4, 8 and 12, so positions left of or above the
    // origin print with a minus sign.
    Print(out, "(%d,%d) - (%d,%d)", f.I32(0), f.I32(4), f.I32(8), f.I32(12));
}
void FormatWindowStyle(FormatBuffer& out, const FieldRef& f, const FormatContext&) {
    AppendFlagNames(out, f.U32(), kStyles);
}
void FormatWindowExStyle(FormatBuffer& out, const FieldRef& f, const FormatContext&) {
    AppendFlagNames(out, f.U32(), kExStyles);
}
void FormatWindowStatus(FormatBuffer& out, const FieldRef& f, const FormatContext&) {
    AppendFlagNames(out, f.U32(), kStatus);
}

void FormatIndentedHandle(FormatBuffer& out, const FieldRef& f, const FormatContext&) {
    const auto window = RecordAs<wire::WindowView>(f);
    // A record too short for the window view still shows its handle, without indentation.
    const int32_t level = window ? window->TreeLevel() : 0;
    // Three spaces per tree level, so level 2 gives six. The product is taken in 64 bits because a
    // huge level from the device could overflow an int, and the capacity test ends the loop early
    // in that case. A negative level adds no spaces.
    for (int64_t i = 0; i < int64_t{level} * 3 && out.Length() < FormatBuffer::kCapacity; ++i) {
        out.Append(u' ');
    }
    Print(out, "0x%08X", f.U32());
}

void FormatRegionBase(FormatBuffer& out, const FieldRef& f, const FormatContext&) {
    const auto row = MemoryRow(f);
    if (!row) {
        return;
    }
    const uint32_t base = wire::SummaryOf(*row).AllocationBase();
    out.AppendAscii(IsSubBlock(*row) ? "  0x" : "0x");
    AppendHex(out, base & ~1u, 8);
}

void FormatRegionType(FormatBuffer& out, const FieldRef& f, const FormatContext&) {
    const auto row = MemoryRow(f);
    if (!row) {
        return;
    }
    switch (wire::SummaryOf(*row).RegionType()) {
    case wire::kMemReserved:
        out.AppendAscii("Reserved");
        break;
    case wire::kMemFree:
        out.AppendAscii("Free");
        break;
    case wire::kMemPrivate:
        out.AppendAscii("Private");
        break;
    case wire::kMemMapped:
        out.AppendAscii("Mapped");
        break;
    case wire::kMemImage:
        out.AppendAscii("Image");
        break;
    default:
        out.AppendAscii("Unknown");
        break;
    }
}

void FormatRegionSize(FormatBuffer& out, const FieldRef& f, const FormatContext&) {
    if (const auto row = MemoryRow(f)) {
        out.AppendAscii("0x");
        AppendHex(out, wire::SummaryOf(*row).RegionSize());
    }
}
void FormatRegionPfns(FormatBuffer& out, const FieldRef& f, const FormatContext&) {
    if (const auto row = MemoryRow(f); row && !IsSubBlock(*row)) {
        AppendDecimal(out, static_cast<int32_t>(row->PageCount()));
    }
}
void FormatRegionBlocks(FormatBuffer& out, const FieldRef& f, const FormatContext&) {
    if (const auto row = MemoryRow(f); row && !IsSubBlock(*row)) {
        AppendDecimal(out, static_cast<int32_t>(wire::SummaryOf(*row).BlockCount()));
    }
}

void FormatProtection(FormatBuffer& out, const FieldRef& f, const FormatContext&) {
    const auto row = MemoryRow(f);
    if (!row || wire::SummaryOf(*row).RegionType() == wire::kMemFree) {
        return;
    }
    const uint32_t flags = wire::SummaryOf(*row).AllocationProtect();
    const char* access = "----";
    switch (flags & ~(wire::kPageGuard | wire::kPageNoCache | wire::kPageWriteCombine)) {
    case wire::kPageReadOnly:
        access = "-R--";
        break;
    case wire::kPageReadWrite:
        access = "-RW-";
        break;
    case wire::kPageWriteCopy:
        access = "-RWC";
        break;
    case wire::kPageExecute:
        access = "E---";
        break;
    case wire::kPageExecuteRead:
        access = "ER--";
        break;
    case wire::kPageExecuteReadWrite:
        access = "ERW-";
        break;
    case wire::kPageExecuteWriteCopy:
        access = "ERWC";
        break;
    default:
        break;
    }
    out.AppendAscii(access);
    out.Append(u' ');
    out.Append(flags & wire::kPageGuard ? u'G' : u'-');
    out.Append(flags & wire::kPageNoCache ? u'N' : u'-');
    out.Append(flags & wire::kPageWriteCombine ? u'W' : u'-');
}

void FormatRegionDescription(FormatBuffer& out, const FieldRef& f, const FormatContext&) {
    if (const auto row = MemoryRow(f)) {
        AppendText(out, row->Description());
    }
}

int CompareUnsigned32(const FieldRef& a, const FieldRef& b) {
    return Order(a.U32(), b.U32());
}
int CompareUnsigned32Reversed(const FieldRef& a, const FieldRef& b) {
    // Negating is sound because Order yields just -1, 0 or 1.
    return -CompareUnsigned32(a, b);
}
int CompareUnsigned8(const FieldRef& a, const FieldRef& b) {
    return Order(a.U8(), b.U8());
}
int CompareUnsigned8Reversed(const FieldRef& a, const FieldRef& b) {
    return -CompareUnsigned8(a, b);
}
int CompareUnsigned16(const FieldRef& a, const FieldRef& b) {
    return Order(a.U16(), b.U16());
}
int CompareUnsigned64(const FieldRef& a, const FieldRef& b) {
    // The high half lies four bytes in and decides first; the low half matters only when the high
    // halves are equal. So 0x100000000 sorts after 0xFFFFFFFF although its low half is 0.
    const int high = Order(a.U32(4), b.U32(4));
    return high != 0 ? high : Order(a.U32(), b.U32());
}
int CompareText(const FieldRef& a, const FieldRef& b) {
    return CompareTexts(a, b);
}
int CompareTotalTime(const FieldRef& a, const FieldRef& b) {
    return static_cast<int32_t>((a.U32() + a.U32(4)) - (b.U32() + b.U32(4)));
}
int CompareCommandLine(const FieldRef& a, const FieldRef& b) {
    const auto areaA = PathArea(a);
    const auto areaB = PathArea(b);
    if (!areaA || areaA->path.size() > 258) {
        return -1;
    }
    if (!areaB || areaB->path.size() > 258) {
        return 1;
    }
    return CompareWireTexts(areaA->commandLine, areaB->commandLine);
}
// Compares the same text FormatObjectName shows. Objects without a name count as empty and sort
// before named ones.
int CompareObjectName(const FieldRef& a, const FieldRef& b) {
    return CompareWireTexts(ObjectName(a), ObjectName(b));
}
// Treats two rows as equal, so a column using it imposes no order.
int CompareNone(const FieldRef&, const FieldRef&) {
    return 0;
}

} // namespace kinglet::lists
