#include <kinglet/lists/formatters.h>

#include <cstdio>
#include <ctime>

namespace kinglet::lists {
namespace {

constexpr uint32_t kTagW32D = 0x44323357; // "W32D" as a little-endian word
constexpr uint32_t kTagPFSD = 0x44534650; // "PFSD"

template <typename... Args> void Print(FormatBuffer& out, const char* format, Args... args) {
    char text[FormatBuffer::kCapacity + 1];
    const int n = std::snprintf(text, sizeof text, format, args...);
    if (n > 0) {
        out.AppendAscii(std::string_view(text, std::min<size_t>(n, sizeof text - 1)));
    }
}

// Units of the UTF-16 text that starts at the field, up to its terminator or
// the end of the field, whichever comes first.
size_t TextLength(const FieldRef& field) {
    const auto bytes = field.Bytes();
    size_t length = 0;
    const size_t limit = bytes.size() / 2;
    while (length < limit && (bytes[2 * length] | bytes[2 * length + 1]) != 0) {
        ++length;
    }
    return length;
}

// Copies a text unit by unit (the record's bytes need not be aligned).
void AppendText(FormatBuffer& out, const FieldRef& field) {
    const auto bytes = field.Bytes();
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const auto unit = static_cast<char16_t>(bytes[i] | bytes[i + 1] << 8);
        if (unit == 0) {
            break;
        }
        out.Append(unit);
    }
}

int Order(uint64_t a, uint64_t b) { return a < b ? -1 : a > b ? 1 : 0; }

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

struct FlagName {
    const char* name;
    uint32_t value;
};

constexpr FlagName kStyles[] = {
    {"BORDER", 0x00800000},      {"CAPTION", 0x00C00000},     {"CHILD", 0x40000000},
    {"CHILDWINDOW", 0x40000000}, {"CLIPCHILDREN", 0x02000000}, {"CLIPSIBLINGS", 0x04000000},
    {"DLGFRAME", 0x00400000},    {"GROUP", 0x00020000},       {"HSCROLL", 0x00100000},
    {"ICONIC", 0x20000000},      {"MAXIMIZE", 0x01000000},    {"MAXIMIZEBOX", 0x00010000},
    {"MINIMIZE", 0x20000000},    {"MINIMIZEBOX", 0x00020000}, {"OVERLAPPED", 0},
    {"OVERLAPPEDWINDOW", 0x00CF0000}, {"POPUP", 0x80000000},  {"POPUPWINDOW", 0x80880000},
    {"SIZEBOX", 0x00040000},     {"SYSMENU", 0x00080000},     {"TABSTOP", 0x00010000},
    {"THICKFRAME", 0x00040000},  {"TILED", 0},                {"TILEDWINDOW", 0x00CF0000},
    {"VISIBLE", 0x10000000},     {"VSCROLL", 0x00200000},
};

constexpr FlagName kExStyles[] = {
    {"ACCEPTFILES", 0x10},       {"APPWINDOW", 0x40000},      {"CLIENTEDGE", 0x200},
    {"CONTEXTHELP", 0x400},      {"CONTROLPARENT", 0x10000},  {"DLGMODALFRAME", 0x1},
    {"LAYERED", 0x80000},        {"LAYOUTRTL", 0x400000},     {"LEFT", 0},
    {"LEFTSCROLLBAR", 0x4000},   {"LTRREADING", 0},           {"MDICHILD", 0x40},
    {"NOACTIVATE", 0x08000000},  {"NOINHERITLAYOUT", 0x100000}, {"NOPARENTNOTIFY", 0x4},
    {"OVERLAPPEDWINDOW", 0x300}, {"PALETTEWINDOW", 0x188},    {"RIGHT", 0x1000},
    {"RIGHTSCROLLBAR", 0},       {"RTLREADING", 0x2000},      {"STATICEDGE", 0x20000},
    {"TOOLWINDOW", 0x80},        {"TOPMOST", 0x8},            {"TRANSPARENT", 0x20},
    {"WINDOWEDGE", 0x100},
};

constexpr FlagName kStatus[] = {{"Visible", 1}, {"Enable", 2}, {"Unicode", 4}};

template <size_t N> void AppendFlagNames(FormatBuffer& out, uint32_t value, const FlagName (&table)[N]) {
    bool any = false;
    for (const auto& entry : table) {
        if (out.Length() >= FormatBuffer::kCapacity) {
            break;
        }
        if ((entry.value & value) != 0) {
            out.AppendAscii(entry.name);
            out.Append(u'|');
            any = true;
        }
    }
    if (any && !out.View().empty() && out.View().back() == u'|') {
        out.TrimLast();
    }
}

// The object name of a handle record, by its type and tag (empty when none).
FieldRef ObjectNameField(const FieldRef& field) {
    switch (field.RecordU32(20)) {
    case 4: return field.At(40);
    case 5: return field.At(44);
    case 6: return field.At(36);
    case 13: return field.At(48);
    case 14: return field.At(60);
    default: break;
    }
    switch (field.RecordU32(24)) {
    case kTagW32D: return field.At(648);
    case kTagPFSD: return field.At(36);
    default: return {field.record, 0, 0};
    }
}

// The command line that follows the path in a process record's path area, or
// an empty field when there is none.
FieldRef CommandLineField(const FieldRef& field) {
    const size_t n = TextLength(field) + 1;
    if (n >= 260 || field.U16(2 * n) == 0) {
        return {field.record, 0, 0};
    }
    return {field.record, static_cast<uint32_t>(field.offset + 2 * n),
            static_cast<uint32_t>(field.size > 2 * n ? field.size - 2 * n : 0)};
}

bool IsSubBlock(const FieldRef& field) { return (field.RecordU32(0) & 1) != 0; }

} // namespace

void FormatDecimal(FormatBuffer& out, const FieldRef& f, const FormatContext&) {
    Print(out, "%d", f.I32());
}
void FormatHex(FormatBuffer& out, const FieldRef& f, const FormatContext&) {
    Print(out, "0x%X", f.U32());
}
void FormatHex8(FormatBuffer& out, const FieldRef& f, const FormatContext&) {
    Print(out, "0x%08X", f.U32());
}
void FormatByte(FormatBuffer& out, const FieldRef& f, const FormatContext&) {
    Print(out, "%d", static_cast<int>(f.U8()));
}
void FormatWord(FormatBuffer& out, const FieldRef& f, const FormatContext&) {
    Print(out, "%d", static_cast<int>(f.U16()));
}
void FormatText(FormatBuffer& out, const FieldRef& f, const FormatContext&) { AppendText(out, f); }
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
    if (local < kUnixEpoch || local / 10000000 > 253402300799ull + 11644473600ull) {
        return;
    }
    const auto localSeconds = static_cast<time_t>((local - kUnixEpoch) / 10000000);
    const unsigned milliseconds = static_cast<unsigned>((local / 10000) % 1000);
    // Local to universal: read the value's calendar fields as local time.
    std::tm fields{};
    if (gmtime_r(&localSeconds, &fields) == nullptr) {
        return;
    }
    fields.tm_isdst = -1;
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
    Print(out, "0x%08X -- 0x%08X", base, base + f.U32(4));
}
void FormatVersion(FormatBuffer& out, const FieldRef& f, const FormatContext&) {
    const uint32_t v = f.U16();
    Print(out, "%u.%u", v & 255, v >> 8);
}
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

void FormatFileType(FormatBuffer& out, const FieldRef& f, const FormatContext& context) {
    static constexpr const char* kOld[] = {"", "PPFS", "Normal", "ROM", "ExtIMG", "", "", "", ""};
    static constexpr const char* kNew[] = {"", "", "ExtIMG", "ExtXIP", "", "", "", "ROM", "Normal"};
    const uint32_t value = f.U8();
    if (value < std::size(kOld)) {
        out.AppendAscii(context.osMajor >= 5 ? kNew[value] : kOld[value]);
    }
}

void FormatPageable(FormatBuffer& out, const FieldRef& f, const FormatContext& context) {
    static constexpr const char* kOld[] = {"No", "Full", "No Pageout", ""};
    static constexpr const char* kNew[] = {"Full", "Part", "No", "N/A"};
    const uint32_t value = f.U16();
    if (value < std::size(kOld)) {
        out.AppendAscii(context.osMajor >= 5 ? kNew[value] : kOld[value]);
    }
}

void FormatPriority(FormatBuffer& out, const FieldRef& f, const FormatContext&) {
    static constexpr const char* kNames[] = {"Time Critical", "Highest", "Normal Above",
                                             "Normal",        "Normal Below", "Lowest",
                                             "Idle Above",    "Idle"};
    const int32_t p = f.I32();
    if (p >= 248 && p <= 255) {
        Print(out, "%d - %s", p, kNames[p - 248]);
    } else if (p >= 153 && p <= 247) {
        Print(out, "%d - Real-time Below", p);
    } else if (p >= 97 && p <= 152) {
        Print(out, "%d - Real-time", p);
    } else if (p >= 0 && p <= 96) {
        Print(out, "%d - Real-time Above)", p);
    } else {
        Print(out, "%d", p);
    }
}

void FormatThreadState(FormatBuffer& out, const FieldRef& f, const FormatContext&) {
    static constexpr const char* kWait[] = {"SIGNALLED", "PROCESSING", "BLOCKED"};
    static constexpr const char* kRun[] = {"RUNNING", "RUNNABLE", "BLOCKED", "NEEDRUN"};
    const uint32_t wait = f.RecordU8(37);
    const uint32_t state = f.U8();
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
    AppendText(out, CommandLineField(f));
}

void FormatHandleType(FormatBuffer& out, const FieldRef& f, const FormatContext&) {
    if (f.U32() == 254) {
        out.AppendAscii("CritSec");
        return;
    }
    for (size_t i = 0; i < 4; ++i) {
        out.Append(static_cast<char16_t>(f.U8(4 + i)));
    }
}

void FormatObjectName(FormatBuffer& out, const FieldRef& f, const FormatContext&) {
    AppendText(out, ObjectNameField(f));
}

void FormatHandleDescription(FormatBuffer& out, const FieldRef& f, const FormatContext& context) {
    switch (f.RecordU32(20)) {
    case 4: Print(out, "state:%s", f.RecordU8(37) != 0 ? "SIGNALED" : "RESET"); break;
    case 5:
        Print(out, "LockCount:%d; Owner:0x%08X", static_cast<int>(f.RecordU16(38)),
              f.RecordU32(40));
        break;
    case 11:
        if (f.RecordU32(36) == 2 && f.RecordU32(40) == 1) {
            switch (f.RecordU32(44)) {
            case 0: out.AppendAscii("IP"); break;
            case 1: out.AppendAscii("ICMP"); break;
            case 2: out.AppendAscii("IGMP"); break;
            case 6: out.AppendAscii("TCP"); break;
            case 17: out.AppendAscii("UDP"); break;
            default: break;
            }
        }
        break;
    case 13:
        Print(out, "count:%d; max count: %d; pending: %d", static_cast<int32_t>(f.RecordU32(36)),
              static_cast<int32_t>(f.RecordU32(40)), static_cast<int32_t>(f.RecordU32(44)));
        break;
    default: break;
    }
    if (f.RecordU32(24) != kTagW32D) {
        return;
    }
    if (context.osMajor >= 5) {
        const FieldRef prefix = f.At(128);
        if (TextLength(prefix) != 0) {
            out.Clear();
            out.AppendAscii("Prefix: ");
            AppendText(out, prefix);
        }
    } else if (f.RecordU16(116) != 0) {
        out.Clear();
        out.AppendAscii("Prefix: ");
        for (size_t at : {116, 118, 120}) {
            out.Append(static_cast<char16_t>(f.RecordU16(at)));
        }
    }
}

void FormatHeapFlags(FormatBuffer& out, const FieldRef& f, const FormatContext&) {
    static constexpr FlagName kWords[] = {
        {"Fixed", 1}, {"Free ", 2}, {"Moveable ", 4}, {"Decommit ", 8}, {"Big Block", 16}};
    const uint32_t flags = f.U32();
    bool first = true;
    for (const auto& word : kWords) {
        if ((flags & word.value) != 0) {
            if (!first) {
                out.Append(u'|');
            }
            out.AppendAscii(word.name);
            first = false;
        }
    }
}

void FormatRect(FormatBuffer& out, const FieldRef& f, const FormatContext&) {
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
    const auto level = static_cast<int32_t>(f.RecordU32(1148));
    for (int64_t i = 0; i < int64_t{level} * 3 && out.Length() < FormatBuffer::kCapacity; ++i) {
        out.Append(u' ');
    }
    Print(out, "0x%08X", f.U32());
}

void FormatRegionBase(FormatBuffer& out, const FieldRef& f, const FormatContext&) {
    const uint32_t base = f.RecordU32(0);
    if (IsSubBlock(f)) {
        Print(out, "  0x%08X", base & ~1u);
    } else {
        Print(out, "0x%08X", base);
    }
}

void FormatRegionType(FormatBuffer& out, const FieldRef& f, const FormatContext&) {
    switch (f.RecordU32(12)) {
    case 0x2000: out.AppendAscii("Reserved"); break;
    case 0x10000: out.AppendAscii("Free"); break;
    case 0x20000: out.AppendAscii("Private"); break;
    case 0x40000: out.AppendAscii("Mapped"); break;
    case 0x1000000: out.AppendAscii("Image"); break;
    default: out.AppendAscii("Unknown"); break;
    }
}

void FormatRegionSize(FormatBuffer& out, const FieldRef& f, const FormatContext&) {
    Print(out, "0x%X", f.RecordU32(8));
}
void FormatRegionPfns(FormatBuffer& out, const FieldRef& f, const FormatContext&) {
    if (!IsSubBlock(f)) {
        Print(out, "%d", static_cast<int32_t>(f.RecordU32(28)));
    }
}
void FormatRegionBlocks(FormatBuffer& out, const FieldRef& f, const FormatContext&) {
    if (!IsSubBlock(f)) {
        Print(out, "%d", static_cast<int32_t>(f.RecordU32(16)));
    }
}

void FormatProtection(FormatBuffer& out, const FieldRef& f, const FormatContext&) {
    if (f.RecordU32(12) == 0x10000) {
        return;
    }
    const uint32_t flags = f.RecordU32(4);
    const char* access = "----";
    switch (flags & ~0x700u) {
    case 2: access = "-R--"; break;
    case 4: access = "-RW-"; break;
    case 8: access = "-RWC"; break;
    case 16: access = "E---"; break;
    case 32: access = "ER--"; break;
    case 64: access = "ERW-"; break;
    case 128: access = "ERWC"; break;
    default: break;
    }
    Print(out, "%s %c%c%c", access, flags & 0x100 ? 'G' : '-', flags & 0x200 ? 'N' : '-',
          flags & 0x400 ? 'W' : '-');
}

void FormatRegionDescription(FormatBuffer& out, const FieldRef& f, const FormatContext&) {
    AppendText(out, f.At(32));
}

int CompareUnsigned32(const FieldRef& a, const FieldRef& b) { return Order(a.U32(), b.U32()); }
int CompareUnsigned32Reversed(const FieldRef& a, const FieldRef& b) {
    return -CompareUnsigned32(a, b);
}
int CompareUnsigned8(const FieldRef& a, const FieldRef& b) { return Order(a.U8(), b.U8()); }
int CompareUnsigned8Reversed(const FieldRef& a, const FieldRef& b) { return -CompareUnsigned8(a, b); }
int CompareUnsigned16(const FieldRef& a, const FieldRef& b) { return Order(a.U16(), b.U16()); }
int CompareUnsigned64(const FieldRef& a, const FieldRef& b) {
    const int high = Order(a.U32(4), b.U32(4));
    return high != 0 ? high : Order(a.U32(), b.U32());
}
int CompareText(const FieldRef& a, const FieldRef& b) { return CompareTexts(a, b); }
int CompareTotalTime(const FieldRef& a, const FieldRef& b) {
    return static_cast<int32_t>((a.U32() + a.U32(4)) - (b.U32() + b.U32(4)));
}
int CompareCommandLine(const FieldRef& a, const FieldRef& b) {
    if (TextLength(a) > 258) {
        return -1;
    }
    if (TextLength(b) > 258) {
        return 1;
    }
    return CompareTexts(CommandLineField(a), CommandLineField(b));
}
int CompareObjectName(const FieldRef& a, const FieldRef& b) {
    return CompareTexts(ObjectNameField(a), ObjectNameField(b));
}
int CompareNone(const FieldRef&, const FieldRef&) { return 0; }

} // namespace kinglet::lists
