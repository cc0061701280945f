#include <kinglet/lists/column_catalogues.h>

#include <kinglet/lists/formatters.h>

#include <array>

namespace kinglet::lists {
namespace {

// One row per column a kind can show: header text, width, the field's offset
// and size in the kind's record, formatter and comparator. A column's id is
// its index; the defaults list the ids of the default layout in display order.
constexpr ColumnDesc kProcessColumns[] = {
    {u"PID", 100, 8, 4, FormatHex8, CompareUnsigned32},
    {u"Process", 150, 36, 520, FormatText, CompareText},
    {u"Base Priority", 60, 28, 4, FormatDecimal, CompareUnsigned32},
    {u"Threads", 60, 20, 4, FormatDecimal, CompareUnsigned32},
    {u"Memory Base", 100, 556, 4, FormatHex8, CompareUnsigned32},
    {u"Access Key", 100, 560, 4, FormatHex8, CompareUnsigned32},
    {u"Usage", 60, 4, 4, FormatDecimal, CompareUnsigned32},
    {u"Heap ID", 60, 12, 4, FormatDecimal, CompareUnsigned32},
    {u"Module ID", 60, 16, 4, FormatDecimal, CompareUnsigned32},
    {u"Parent PID", 60, 24, 4, FormatDecimal, CompareUnsigned32},
    {u"Flags", 60, 32, 4, FormatHex8, CompareUnsigned32},
    {u"Slot", 60, 564, 1, FormatByte, CompareUnsigned8},
    {u"Debug Zones", 60, 565, 1, FormatYesIfByteSet, CompareUnsigned8Reversed},
    {u"Debug Active", 60, 566, 1, FormatByte, CompareUnsigned8},
    {u"Trust Level", 60, 567, 1, FormatByte, CompareUnsigned8},
    {u"PEB", 100, 568, 4, FormatHex8, CompareUnsigned32},
    {u"Addr Range", 200, 572, 8, FormatAddressRange, CompareUnsigned32},
    {u"EXE Size", 100, 576, 4, FormatHex8, CompareUnsigned32},
    {u"Main Thread ID", 100, 580, 4, FormatHex, CompareUnsigned32},
    {u"CPU", 60, 592, 4, FormatPercent, CompareUnsigned32},
    {u"Used Tls Low", 100, 596, 4, FormatHex8, CompareUnsigned32},
    {u"Used Tls High", 100, 600, 4, FormatHex8, CompareUnsigned32},
    {u"Path", 200, 636, 520, FormatText, CompareText},
    {u"Cmd line", 100, 636, 520, FormatCommandLine, CompareCommandLine},
    {u"Section Cnt", 100, 604, 2, FormatWord, CompareUnsigned16},
    {u"Version", 50, 606, 2, FormatVersion, CompareUnsigned16},
    {u"Stack Max", 100, 608, 4, FormatHex, CompareUnsigned32},
    {u"e32_vbase", 100, 612, 4, FormatHex, CompareUnsigned32},
    {u"e32_vsize", 100, 616, 4, FormatHex, CompareUnsigned32},
    {u"e32_sect14rva", 100, 620, 4, FormatHex, CompareUnsigned32},
    {u"e32_sect14size", 100, 624, 4, FormatHex, CompareUnsigned32},
    {u"Time Stamp", 100, 628, 4, FormatHex, CompareUnsigned32},
    {u"File Type", 60, 632, 1, FormatFileType, CompareUnsigned8},
    {u"Is OID", 100, 633, 1, FormatByte, CompareUnsigned8},
    {u"Pageable", 50, 634, 2, FormatPageable, CompareUnsigned8},
};
constexpr int32_t kProcessDefaults[] = {1, 0, 19, 11, 3, 4, 16, 17, 25, 32, 34, 22, 23};

// The thread columns every processor has; the saved context follows them.
constexpr ColumnDesc kThreadColumns[] = {
    {u"TID", 120, 8, 4, FormatHex, CompareUnsigned32},
    {u"Owner PID", 100, 12, 4, FormatHex, CompareUnsigned32},
    {u"Thread Priority", 155, 16, 4, FormatPriority, CompareUnsigned32},
    {u"Delta Priority", 60, 20, 4, FormatDecimal, CompareUnsigned32},
    {u"Access Key", 100, 28, 4, FormatHex8, CompareUnsigned32},
    {u"Current PID", 100, 32, 4, FormatHex, CompareUnsigned32},
    {u"Flags", 60, 24, 4, FormatHex8, CompareUnsigned32},
    {u"State", 90, 36, 1, FormatThreadState, CompareUnsigned8},
    {u"Mode", 60, 39, 1, FormatThreadMode, CompareUnsigned8},
    {u"TEB", 100, 40, 4, FormatHex8, CompareUnsigned32},
    {u"Stack Base", 100, 44, 4, FormatHex8, CompareUnsigned32},
    {u"Stack Size", 100, 48, 4, FormatHex8, CompareUnsigned32},
    {u"Tls Ptr", 100, 52, 4, FormatHex8, CompareUnsigned32},
    {u"Tls Secure", 100, 56, 4, FormatHex, CompareUnsigned32},
    {u"Tls Non-Secure", 100, 60, 4, FormatHex8, CompareUnsigned32},
    {u"Last Error", 90, 64, 4, FormatHex, CompareUnsigned32},
    {u"Suspend Cnt", 60, 38, 1, FormatByte, CompareUnsigned8},
    {u"Start Address", 100, 68, 4, FormatHex8, CompareUnsigned32},
    {u"Total Time", 100, 72, 8, FormatTotalTime, CompareTotalTime},
    {u"Kernel Time", 90, 72, 4, FormatMilliseconds, CompareUnsigned32},
    {u"User Time", 90, 76, 4, FormatMilliseconds, CompareUnsigned32},
    {u"Create Time", 90, 88, 8, FormatLocalTime, CompareUnsigned64},
    {u"Owner Module", 150, 100, 520, FormatText, CompareText},
    {u"CPU", 60, 84, 4, FormatPercent, CompareUnsigned32},
};
constexpr int32_t kThreadDefaults[] = {0, 2, 23, 4, 17, 22, 18, 10, 21};

constexpr ColumnDesc kArmContextColumns[] = {
    {u"Psr", 90, 620, 4, FormatHex, CompareUnsigned32},
    {u"R0", 90, 624, 4, FormatHex, CompareUnsigned32},
    {u"R1", 90, 628, 4, FormatHex, CompareUnsigned32},
    {u"R2", 90, 632, 4, FormatHex, CompareUnsigned32},
    {u"R3", 90, 636, 4, FormatHex, CompareUnsigned32},
    {u"R4", 90, 640, 4, FormatHex, CompareUnsigned32},
    {u"R5", 90, 644, 4, FormatHex, CompareUnsigned32},
    {u"R6", 90, 648, 4, FormatHex, CompareUnsigned32},
    {u"R7", 90, 652, 4, FormatHex, CompareUnsigned32},
    {u"R8", 90, 656, 4, FormatHex, CompareUnsigned32},
    {u"R9", 90, 660, 4, FormatHex, CompareUnsigned32},
    {u"R10", 90, 664, 4, FormatHex, CompareUnsigned32},
    {u"R11", 90, 668, 4, FormatHex, CompareUnsigned32},
    {u"R12", 90, 672, 4, FormatHex, CompareUnsigned32},
    {u"Sp", 90, 676, 4, FormatHex, CompareUnsigned32},
    {u"Lr", 90, 680, 4, FormatHex, CompareUnsigned32},
    {u"Pc", 90, 684, 4, FormatHex, CompareUnsigned32},
};
constexpr ColumnDesc kX86ContextColumns[] = {
    {u"Psr", 90, 620, 4, FormatHex, CompareUnsigned32},
    {u"Dr0", 90, 624, 4, FormatHex, CompareUnsigned32},
    {u"Dr1", 90, 628, 4, FormatHex, CompareUnsigned32},
    {u"Dr2", 90, 632, 4, FormatHex, CompareUnsigned32},
    {u"Dr3", 90, 636, 4, FormatHex, CompareUnsigned32},
    {u"Dr6", 90, 640, 4, FormatHex, CompareUnsigned32},
    {u"Dr7", 90, 644, 4, FormatHex, CompareUnsigned32},
    {u"FloatSave", 90, 648, 4, FormatHex, CompareUnsigned32},
    {u"SegGs", 90, 760, 4, FormatHex, CompareUnsigned32},
    {u"SegFs", 90, 764, 4, FormatHex, CompareUnsigned32},
    {u"SegEs", 90, 768, 4, FormatHex, CompareUnsigned32},
    {u"SegDs", 90, 772, 4, FormatHex, CompareUnsigned32},
    {u"Edi", 90, 776, 4, FormatHex, CompareUnsigned32},
    {u"Esi", 90, 780, 4, FormatHex, CompareUnsigned32},
    {u"Ebx", 90, 784, 4, FormatHex, CompareUnsigned32},
    {u"Edx", 90, 788, 4, FormatHex, CompareUnsigned32},
    {u"Ecx", 90, 792, 4, FormatHex, CompareUnsigned32},
    {u"Eax", 90, 796, 4, FormatHex, CompareUnsigned32},
    {u"Ebp", 90, 800, 4, FormatHex, CompareUnsigned32},
    {u"Eip", 90, 804, 4, FormatHex, CompareUnsigned32},
    {u"SegCs", 90, 808, 4, FormatHex, CompareUnsigned32},
    {u"EFlags", 90, 812, 4, FormatHex, CompareUnsigned32},
    {u"Esp", 90, 816, 4, FormatHex, CompareUnsigned32},
    {u"SegSs", 90, 820, 4, FormatHex, CompareUnsigned32},
};

// The thread catalogue of a processor: the common columns, then its context.
template <size_t Context>
constexpr std::array<ColumnDesc, std::size(kThreadColumns) + Context> ThreadCatalogue(
    const ColumnDesc (&context)[Context]) {
    std::array<ColumnDesc, std::size(kThreadColumns) + Context> all{};
    size_t i = 0;
    for (const ColumnDesc& column : kThreadColumns) {
        all[i++] = column;
    }
    for (const ColumnDesc& column : context) {
        all[i++] = column;
    }
    return all;
}

constexpr auto kArmThreadColumns = ThreadCatalogue(kArmContextColumns);
constexpr auto kX86ThreadColumns = ThreadCatalogue(kX86ContextColumns);

constexpr ColumnDesc kModuleColumns[] = {
    {u"Module ID", 60, 4, 4, FormatHex, CompareUnsigned32},
    {u"PID", 60, 8, 4, FormatHex, CompareUnsigned32},
    {u"Addr Range", 200, 20, 8, FormatAddressRange, CompareUnsigned32},
    {u"Image Size", 90, 24, 4, FormatHex, CompareUnsigned32},
    {u"Name", 150, 32, 520, FormatText, CompareText},
    {u"Exe Name", 90, 552, 520, FormatText, CompareText},
    {u"Module Handle", 100, 28, 4, FormatHex8, CompareUnsigned32},
    {u"Global Usage", 60, 12, 4, FormatDecimal, CompareUnsigned32},
    {u"Proc Usage", 60, 16, 4, FormatDecimal, CompareUnsigned32},
    {u"Flags", 60, 1072, 4, FormatDecimal, CompareUnsigned32},
    {u"Entry Point", 100, 1080, 4, FormatHex8, CompareUnsigned32},
    {u"Full Path", 150, 1116, 518, FormatText, CompareText},
    {u"Debug Zones", 60, 1076, 4, FormatYesIfSet, CompareUnsigned32Reversed},
    {u"Section Cnt", 100, 1084, 2, FormatWord, CompareUnsigned16},
    {u"Version", 50, 1086, 2, FormatVersion, CompareUnsigned16},
    {u"Stack Max", 100, 1088, 4, FormatHex, CompareUnsigned32},
    {u"e32_vbase", 100, 1092, 4, FormatHex, CompareUnsigned32},
    {u"e32_vsize", 100, 1096, 4, FormatHex, CompareUnsigned32},
    {u"e32_sect14rva", 100, 1100, 4, FormatHex, CompareUnsigned32},
    {u"e32_sect14size", 100, 1104, 4, FormatHex, CompareUnsigned32},
    {u"Time Stamp", 100, 1108, 4, FormatHex, CompareUnsigned32},
    {u"File Type", 60, 1112, 1, FormatFileType, CompareUnsigned8},
    {u"Is OID", 100, 1113, 1, FormatByte, CompareUnsigned8},
    {u"Pageable", 50, 1114, 2, FormatPageable, CompareUnsigned8},
};
constexpr int32_t kModuleDefaults[] = {4, 2, 3, 7, 8, 6, 10, 14, 21, 23, 11};

constexpr ColumnDesc kHandleColumns[] = {
    {u"Handle", 120, 4, 4, FormatHex, CompareUnsigned32},
    {u"Access Key", 100, 8, 4, FormatHex8, CompareUnsigned32},
    {u"Global Refs", 80, 12, 4, FormatDecimal, CompareUnsigned32},
    {u"Proc Refs", 80, 16, 4, FormatDecimal, CompareUnsigned32},
    {u"Type", 80, 20, 8, FormatHandleType, CompareUnsigned32},
    {u"Object Ptr", 110, 28, 4, FormatHex8, CompareUnsigned32},
    {u"Extra Info", 90, 32, 4, FormatHex, CompareUnsigned32},
    {u"Obj Name", 100, 36, 1132, FormatObjectName, CompareObjectName},
    {u"Handle Desc", 120, 36, 1132, FormatHandleDescription, CompareNone},
};
constexpr int32_t kHandleDefaults[] = {0, 4, 1, 5, 2, 3, 7, 8, 6};

constexpr ColumnDesc kWindowColumns[] = {
    {u"Handle", 150, 4, 4, FormatIndentedHandle, CompareUnsigned32},
    {u"Owner Thread", 96, 8, 4, FormatHex8, CompareUnsigned32},
    {u"Caption", 150, 12, 512, FormatText, CompareText},
    {u"Window Proc", 96, 524, 4, FormatHex, CompareUnsigned32},
    {u"Style", 96, 528, 4, FormatWindowStyle, CompareUnsigned32},
    {u"ExStyle", 96, 532, 4, FormatWindowExStyle, CompareUnsigned32},
    {u"Instance", 96, 536, 4, FormatHex, CompareUnsigned32},
    {u"Window ID", 96, 540, 4, FormatHex, CompareUnsigned32},
    {u"User Data", 96, 544, 4, FormatHex, CompareUnsigned32},
    {u"Window Rect", 96, 548, 16, FormatRect, CompareUnsigned32},
    {u"Client Rect", 96, 564, 16, FormatRect, CompareUnsigned32},
    {u"Status", 96, 580, 4, FormatWindowStatus, CompareUnsigned32},
    {u"Class Name", 150, 584, 512, FormatText, CompareText},
    {u"Class Proc", 96, 1096, 4, FormatHex, CompareUnsigned32},
    {u"Class Style", 96, 1100, 4, FormatWindowStyle, CompareUnsigned32},
    {u"Menu Name", 96, 1104, 4, FormatText, CompareText},
    {u"Class Module", 96, 1108, 4, FormatHex, CompareUnsigned32},
    {u"Small Icon", 96, 1112, 4, FormatHex, CompareUnsigned32},
    {u"Icon", 96, 1116, 4, FormatHex, CompareUnsigned32},
    {u"Cursor", 96, 1120, 4, FormatHex, CompareUnsigned32},
    {u"Background Brush", 96, 1124, 4, FormatHex, CompareUnsigned32},
    {u"Window Extra Bytes", 96, 1128, 4, FormatDecimal, CompareUnsigned32},
    {u"Class Extra Bytes", 96, 1132, 4, FormatDecimal, CompareUnsigned32},
    {u"Atom", 96, 1136, 2, FormatWord, CompareUnsigned16},
};
constexpr int32_t kWindowDefaults[] = {0, 2, 12, 11, 1, 3, 4, 5, 9};

constexpr ColumnDesc kHeapColumns[] = {
    {u"Handle", 130, 4, 4, FormatHex, CompareUnsigned32},
    {u"Address", 130, 8, 4, FormatHex8, CompareUnsigned32},
    {u"Block Size", 100, 12, 4, FormatDecimal, CompareUnsigned32},
    {u"Flags", 90, 16, 4, FormatHeapFlags, CompareUnsigned32},
    {u"Lock Count", 60, 20, 4, FormatDecimal, CompareUnsigned32},
    {u"Reserved", 90, 24, 4, FormatHex, CompareUnsigned32},
    {u"PID", 90, 28, 4, FormatHex, CompareUnsigned32},
    {u"Heap ID", 130, 32, 4, FormatHex8, CompareUnsigned32},
};
constexpr int32_t kHeapDefaults[] = {0, 1, 2, 3, 4, 7};

constexpr ColumnDesc kMemoryColumns[] = {
    {u"Base Address", 150, 0, 552, FormatRegionBase, CompareUnsigned32},
    {u"Type", 96, 0, 552, FormatRegionType, CompareUnsigned32},
    {u"Size", 96, 0, 552, FormatRegionSize, CompareUnsigned32},
    {u"PFNs", 96, 0, 552, FormatRegionPfns, CompareUnsigned32},
    {u"Blocks", 96, 0, 552, FormatRegionBlocks, CompareUnsigned32},
    {u"Protection", 96, 0, 552, FormatProtection, CompareUnsigned32},
    {u"Description", 96, 0, 552, FormatRegionDescription, CompareUnsigned32},
};
constexpr int32_t kMemoryDefaults[] = {0, 1, 2, 4, 5, 6};

} // namespace

const CColumnSet& ProcessColumnSet() {
    static const CTableColumnSet set(kProcessColumns, kProcessDefaults, kProcessSlotColumn);
    return set;
}

const CColumnSet* ThreadColumnSet(uint16_t architecture) {
    static const CTableColumnSet arm(kArmThreadColumns, kThreadDefaults);
    static const CTableColumnSet x86(kX86ThreadColumns, kThreadDefaults);
    switch (architecture) {
    case 0: return &x86;
    case 5: return &arm;
    default: return nullptr;
    }
}

const CColumnSet& ModuleColumnSet() {
    static const CTableColumnSet set(kModuleColumns, kModuleDefaults);
    return set;
}

const CColumnSet& HandleColumnSet() {
    static const CTableColumnSet set(kHandleColumns, kHandleDefaults);
    return set;
}

const CColumnSet& WindowColumnSet() {
    static const CTableColumnSet set(kWindowColumns, kWindowDefaults);
    return set;
}

const CColumnSet& HeapColumnSet() {
    static const CTableColumnSet set(kHeapColumns, kHeapDefaults);
    return set;
}

const CColumnSet& MemoryColumnSet() {
    static const CTableColumnSet set(kMemoryColumns, kMemoryDefaults);
    return set;
}

} // namespace kinglet::lists
