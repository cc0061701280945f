/*
 * Defines which columns each kind of list can show and how each is read, formatted and sorted. A
 * table row ties a header to a part of the wire record, and the default layouts pick rows by
 * position. The accessors at the end wrap a table and its defaults in a CTableColumnSet that is
 * built on first use and then shared. Threads alone have two tables, one per processor, joined at
 * compile time from the common columns and the saved context.
 */
#include <array>
#include <kinglet/lists/column_catalogues.h>
#include <kinglet/lists/formatters.h>
#include <kinglet/protocol/handle_record.h>
#include <kinglet/protocol/heap_record.h>
#include <kinglet/protocol/memory_records.h>
#include <kinglet/protocol/module_record.h>
#include <kinglet/protocol/process_record.h>
#include <kinglet/protocol/thread_record.h>
#include <kinglet/protocol/window_record.h>

namespace kinglet::lists {
namespace {

namespace wire = kinglet::protocol;

// One row per column a kind can show: header text, width, the field of the
// kind's record (or a run of adjacent fields), formatter and comparator. A column's id is
// its index; the defaults list the ids of the default layout in display order.
constexpr ColumnDesc kProcessColumns[] = {
    {u"PID", 100, wire::ProcessLayout::ProcessId, FormatHex8, CompareUnsigned32},
    {u"Process", 150, wire::ProcessLayout::ExeFile, FormatText, CompareText},
    {u"Base Priority", 60, wire::ProcessLayout::BasePriority, FormatDecimal, CompareUnsigned32},
    {u"Threads", 60, wire::ProcessLayout::ThreadCount, FormatDecimal, CompareUnsigned32},
    {u"Memory Base", 100, wire::ProcessLayout::MemoryBase, FormatHex8, CompareUnsigned32},
    {u"Access Key", 100, wire::ProcessLayout::AccessKey, FormatHex8, CompareUnsigned32},
    {u"Usage", 60, wire::ProcessLayout::UsageCount, FormatDecimal, CompareUnsigned32},
    {u"Heap ID", 60, wire::ProcessLayout::DefaultHeapId, FormatDecimal, CompareUnsigned32},
    {u"Module ID", 60, wire::ProcessLayout::ModuleId, FormatDecimal, CompareUnsigned32},
    {u"Parent PID", 60, wire::ProcessLayout::ParentProcessId, FormatDecimal, CompareUnsigned32},
    {u"Flags", 60, wire::ProcessLayout::Flags, FormatHex8, CompareUnsigned32},
    {u"Slot", 60, wire::ProcessLayout::SlotNumber, FormatByte, CompareUnsigned8},
    {u"Debug Zones", 60, wire::ProcessLayout::HasDebugZones, FormatYesIfByteSet,
     CompareUnsigned8Reversed},
    {u"Debug Active", 60, wire::ProcessLayout::DebugActive, FormatByte, CompareUnsigned8},
    {u"Trust Level", 60, wire::ProcessLayout::TrustLevel, FormatByte, CompareUnsigned8},
    {u"PEB", 100, wire::ProcessLayout::KernelProcess, FormatHex8, CompareUnsigned32},
    {u"Addr Range", 200, Fields(wire::ProcessLayout::ImageBase, wire::ProcessLayout::ImageSize),
     FormatAddressRange, CompareUnsigned32},
    {u"EXE Size", 100, wire::ProcessLayout::ImageSize, FormatHex8, CompareUnsigned32},
    {u"Main Thread ID", 100, wire::ProcessLayout::MainThreadId, FormatHex, CompareUnsigned32},
    {u"CPU", 60, wire::ProcessLayout::CpuPercent, FormatPercent, CompareUnsigned32},
    {u"Used Tls Low", 100, wire::ProcessLayout::TlsInUseLow, FormatHex8, CompareUnsigned32},
    {u"Used Tls High", 100, wire::ProcessLayout::TlsInUseHigh, FormatHex8, CompareUnsigned32},
    {u"Path", 200, wire::ProcessLayout::PathArea, FormatText, CompareText},
    {u"Cmd line", 100, wire::ProcessLayout::PathArea, FormatCommandLine, CompareCommandLine},
    {u"Section Cnt", 100, wire::ProcessLayout::SectionCount, FormatWord, CompareUnsigned16},
    {u"Version", 50, wire::ProcessLayout::ImageOsVersion, FormatVersion, CompareUnsigned16},
    {u"Stack Max", 100, wire::ProcessLayout::MaxStackSize, FormatHex, CompareUnsigned32},
    {u"e32_vbase", 100, wire::ProcessLayout::ImageVirtualBase, FormatHex, CompareUnsigned32},
    {u"e32_vsize", 100, wire::ProcessLayout::ImageVirtualSize, FormatHex, CompareUnsigned32},
    {u"e32_sect14rva", 100, wire::ProcessLayout::Section14Rva, FormatHex, CompareUnsigned32},
    {u"e32_sect14size", 100, wire::ProcessLayout::Section14Size, FormatHex, CompareUnsigned32},
    {u"Time Stamp", 100, wire::ProcessLayout::ImageTimeStamp, FormatHex, CompareUnsigned32},
    {u"File Type", 60, wire::ProcessLayout::ImageFileType, FormatFileType, CompareUnsigned8},
    {u"Is OID", 100, wire::ProcessLayout::ObjectStoreImage, FormatByte, CompareUnsigned8},
    {u"Pageable", 50, wire::ProcessLayout::PagingMode, FormatPageable, CompareUnsigned8},
};
// Counting from 0, this shows Process, PID, CPU, Slot, Threads, Memory Base, Addr Range, EXE Size,
// Version, File Type, Pageable, Path and Cmd line. A row put in the middle of the table shifts the
// ids after it and silently changes what this list means, so new columns go at the end. Path and
// Cmd line, 22 and 23, read the same PathArea field and differ in how they format and compare it.
constexpr int32_t kProcessDefaults[] = {1, 0, 19, 11, 3, 4, 16, 17, 25, 32, 34, 22, 23};

// The thread columns every processor has; the saved context follows them.
constexpr ColumnDesc kThreadColumns[] = {
    {u"TID", 120, wire::ThreadCommonLayout::ThreadId, FormatHex, CompareUnsigned32},
    {u"Owner PID", 100, wire::ThreadCommonLayout::OwnerProcessId, FormatHex, CompareUnsigned32},
    {u"Thread Priority", 155, wire::ThreadCommonLayout::BasePriority, FormatPriority,
     CompareUnsigned32},
    {u"Delta Priority", 60, wire::ThreadCommonLayout::DeltaPriority, FormatDecimal,
     CompareUnsigned32},
    {u"Access Key", 100, wire::ThreadCommonLayout::AccessKey, FormatHex8, CompareUnsigned32},
    {u"Current PID", 100, wire::ThreadCommonLayout::CurrentProcessId, FormatHex, CompareUnsigned32},
    {u"Flags", 60, wire::ThreadCommonLayout::Flags, FormatHex8, CompareUnsigned32},
    {u"State", 90, wire::ThreadCommonLayout::RunState, FormatThreadState, CompareUnsigned8},
    {u"Mode", 60, wire::ThreadCommonLayout::InKernelMode, FormatThreadMode, CompareUnsigned8},
    {u"TEB", 100, wire::ThreadCommonLayout::KernelThread, FormatHex8, CompareUnsigned32},
    {u"Stack Base", 100, wire::ThreadCommonLayout::StackBase, FormatHex8, CompareUnsigned32},
    {u"Stack Size", 100, wire::ThreadCommonLayout::StackSize, FormatHex8, CompareUnsigned32},
    {u"Tls Ptr", 100, wire::ThreadCommonLayout::TlsPointer, FormatHex8, CompareUnsigned32},
    {u"Tls Secure", 100, wire::ThreadCommonLayout::SecureTlsPointer, FormatHex, CompareUnsigned32},
    {u"Tls Non-Secure", 100, wire::ThreadCommonLayout::NonSecureTlsPointer, FormatHex8,
     CompareUnsigned32},
    {u"Last Error", 90, wire::ThreadCommonLayout::LastError, FormatHex, CompareUnsigned32},
    {u"Suspend Cnt", 60, wire::ThreadCommonLayout::SuspendCount, FormatByte, CompareUnsigned8},
    {u"Start Address", 100, wire::ThreadCommonLayout::StartAddress, FormatHex8, CompareUnsigned32},
    {u"Total Time", 100,
     Fields(wire::ThreadCommonLayout::KernelTimeMs, wire::ThreadCommonLayout::UserTimeMs),
     FormatTotalTime, CompareTotalTime},
    {u"Kernel Time", 90, wire::ThreadCommonLayout::KernelTimeMs, FormatMilliseconds,
     CompareUnsigned32},
    {u"User Time", 90, wire::ThreadCommonLayout::UserTimeMs, FormatMilliseconds, CompareUnsigned32},
    {u"Create Time", 90, wire::ThreadCommonLayout::CreationTime, FormatLocalTime,
     CompareUnsigned64},
    {u"Owner Module", 150, wire::ThreadCommonLayout::StartModule, FormatText, CompareText},
    {u"CPU", 60, wire::ThreadCommonLayout::CpuPercent, FormatPercent, CompareUnsigned32},
};
// TID, Thread Priority, CPU, Access Key, Start Address, Owner Module, Total Time, Stack Base and
// Create Time. The ids here must stay below 24, the number of common columns, because both
// processor catalogues share this list and hold their own context columns from id 24 on.
constexpr int32_t kThreadDefaults[] = {0, 2, 23, 4, 17, 22, 18, 10, 21};

// Seventeen columns that are joined behind the 24 common ones, so Psr gets id 24, R0 gets 25 and
// Pc gets 40. The fields are those of the ARM record layout and don't apply to a thread record
// from an x86 processor.
constexpr ColumnDesc kArmContextColumns[] = {
    {u"Psr", 90, wire::ThreadArmLayout::Psr, FormatHex, CompareUnsigned32},
    {u"R0", 90, wire::ThreadArmLayout::R0, FormatHex, CompareUnsigned32},
    {u"R1", 90, wire::ThreadArmLayout::R1, FormatHex, CompareUnsigned32},
    {u"R2", 90, wire::ThreadArmLayout::R2, FormatHex, CompareUnsigned32},
    {u"R3", 90, wire::ThreadArmLayout::R3, FormatHex, CompareUnsigned32},
    {u"R4", 90, wire::ThreadArmLayout::R4, FormatHex, CompareUnsigned32},
    {u"R5", 90, wire::ThreadArmLayout::R5, FormatHex, CompareUnsigned32},
    {u"R6", 90, wire::ThreadArmLayout::R6, FormatHex, CompareUnsigned32},
    {u"R7", 90, wire::ThreadArmLayout::R7, FormatHex, CompareUnsigned32},
    {u"R8", 90, wire::ThreadArmLayout::R8, FormatHex, CompareUnsigned32},
    {u"R9", 90, wire::ThreadArmLayout::R9, FormatHex, CompareUnsigned32},
    {u"R10", 90, wire::ThreadArmLayout::R10, FormatHex, CompareUnsigned32},
    {u"R11", 90, wire::ThreadArmLayout::R11, FormatHex, CompareUnsigned32},
    {u"R12", 90, wire::ThreadArmLayout::R12, FormatHex, CompareUnsigned32},
    {u"Sp", 90, wire::ThreadArmLayout::Sp, FormatHex, CompareUnsigned32},
    {u"Lr", 90, wire::ThreadArmLayout::Lr, FormatHex, CompareUnsigned32},
    {u"Pc", 90, wire::ThreadArmLayout::Pc, FormatHex, CompareUnsigned32},
};
// The x86 context follows the common columns in the same way, with 24 entries from id 24 to 47.
// Its first column is headed Psr as on ARM but reads ContextFlags. After that the ids part: 40 is
// Ecx here and Pc on ARM, so an id past the common columns names a register only together with the
// architecture.
constexpr ColumnDesc kX86ContextColumns[] = {
    {u"Psr", 90, wire::ThreadX86Layout::ContextFlags, FormatHex, CompareUnsigned32},
    {u"Dr0", 90, wire::ThreadX86Layout::Dr0, FormatHex, CompareUnsigned32},
    {u"Dr1", 90, wire::ThreadX86Layout::Dr1, FormatHex, CompareUnsigned32},
    {u"Dr2", 90, wire::ThreadX86Layout::Dr2, FormatHex, CompareUnsigned32},
    {u"Dr3", 90, wire::ThreadX86Layout::Dr3, FormatHex, CompareUnsigned32},
    {u"Dr6", 90, wire::ThreadX86Layout::Dr6, FormatHex, CompareUnsigned32},
    {u"Dr7", 90, wire::ThreadX86Layout::Dr7, FormatHex, CompareUnsigned32},
    {u"FloatSave", 90, wire::ThreadX86Layout::FloatSave, FormatHex, CompareUnsigned32},
    {u"SegGs", 90, wire::ThreadX86Layout::SegGs, FormatHex, CompareUnsigned32},
    {u"SegFs", 90, wire::ThreadX86Layout::SegFs, FormatHex, CompareUnsigned32},
    {u"SegEs", 90, wire::ThreadX86Layout::SegEs, FormatHex, CompareUnsigned32},
    {u"SegDs", 90, wire::ThreadX86Layout::SegDs, FormatHex, CompareUnsigned32},
    {u"Edi", 90, wire::ThreadX86Layout::Edi, FormatHex, CompareUnsigned32},
    {u"Esi", 90, wire::ThreadX86Layout::Esi, FormatHex, CompareUnsigned32},
    {u"Ebx", 90, wire::ThreadX86Layout::Ebx, FormatHex, CompareUnsigned32},
    {u"Edx", 90, wire::ThreadX86Layout::Edx, FormatHex, CompareUnsigned32},
    {u"Ecx", 90, wire::ThreadX86Layout::Ecx, FormatHex, CompareUnsigned32},
    {u"Eax", 90, wire::ThreadX86Layout::Eax, FormatHex, CompareUnsigned32},
    {u"Ebp", 90, wire::ThreadX86Layout::Ebp, FormatHex, CompareUnsigned32},
    {u"Eip", 90, wire::ThreadX86Layout::Eip, FormatHex, CompareUnsigned32},
    {u"SegCs", 90, wire::ThreadX86Layout::SegCs, FormatHex, CompareUnsigned32},
    {u"EFlags", 90, wire::ThreadX86Layout::EFlags, FormatHex, CompareUnsigned32},
    {u"Esp", 90, wire::ThreadX86Layout::Esp, FormatHex, CompareUnsigned32},
    {u"SegSs", 90, wire::ThreadX86Layout::SegSs, FormatHex, CompareUnsigned32},
};

// The thread catalogue of a processor: the common columns, then its context.
template <size_t Context>
constexpr std::array<ColumnDesc, std::size(kThreadColumns) + Context>
ThreadCatalogue(const ColumnDesc (&context)[Context]) {
    // Context is deduced from the length of the array passed in, so the result has the exact size:
    // 24 + 17 = 41 entries for ARM and 24 + 24 = 48 for x86. The braces give each element a value,
    // which a constexpr function needed before C++20, and the two loops then overwrite them.
    std::array<ColumnDesc, std::size(kThreadColumns) + Context> all{};
    size_t i = 0;
    for (const ColumnDesc& column : kThreadColumns) {
        all[i++] = column;
    }
    // The index carries on from the first loop, so the first context column lands at 24. Swapping
    // the loops would move the common columns away from the ids that kThreadDefaults uses.
    for (const ColumnDesc& column : context) {
        all[i++] = column;
    }
    return all;
}

// Adding a common column lengthens both catalogues and raises the id of each context column by
// one.
constexpr auto kArmThreadColumns = ThreadCatalogue(kArmContextColumns);
constexpr auto kX86ThreadColumns = ThreadCatalogue(kX86ContextColumns);

// The comparator has to fit the width of its field. Debug Zones is compared as 32 bits here but as
// a single byte in the process table, each with a matching formatter, so a row can't simply be
// copied from one table to the other.
constexpr ColumnDesc kModuleColumns[] = {
    {u"Module ID", 60, wire::ModuleLayout::ModuleId, FormatHex, CompareUnsigned32},
    {u"PID", 60, wire::ModuleLayout::ProcessId, FormatHex, CompareUnsigned32},
    {u"Addr Range", 200, Fields(wire::ModuleLayout::LoadAddress, wire::ModuleLayout::ImageSize),
     FormatAddressRange, CompareUnsigned32},
    {u"Image Size", 90, wire::ModuleLayout::ImageSize, FormatHex, CompareUnsigned32},
    {u"Name", 150, wire::ModuleLayout::ModuleName, FormatText, CompareText},
    {u"Exe Name", 90, wire::ModuleLayout::ExePath, FormatText, CompareText},
    {u"Module Handle", 100, wire::ModuleLayout::ModuleHandle, FormatHex8, CompareUnsigned32},
    {u"Global Usage", 60, wire::ModuleLayout::GlobalUsage, FormatDecimal, CompareUnsigned32},
    {u"Proc Usage", 60, wire::ModuleLayout::ProcessUsage, FormatDecimal, CompareUnsigned32},
    {u"Flags", 60, wire::ModuleLayout::Flags, FormatDecimal, CompareUnsigned32},
    {u"Entry Point", 100, wire::ModuleLayout::EntryPoint, FormatHex8, CompareUnsigned32},
    {u"Full Path", 150, wire::ModuleLayout::FullPath, FormatText, CompareText},
    {u"Debug Zones", 60, wire::ModuleLayout::HasDebugZones, FormatYesIfSet,
     CompareUnsigned32Reversed},
    {u"Section Cnt", 100, wire::ModuleLayout::SectionCount, FormatWord, CompareUnsigned16},
    {u"Version", 50, wire::ModuleLayout::OsVersion, FormatVersion, CompareUnsigned16},
    {u"Stack Max", 100, wire::ModuleLayout::MaxStackSize, FormatHex, CompareUnsigned32},
    {u"e32_vbase", 100, wire::ModuleLayout::PreferredBase, FormatHex, CompareUnsigned32},
    {u"e32_vsize", 100, wire::ModuleLayout::VirtualSize, FormatHex, CompareUnsigned32},
    {u"e32_sect14rva", 100, wire::ModuleLayout::Section14Rva, FormatHex, CompareUnsigned32},
    {u"e32_sect14size", 100, wire::ModuleLayout::Section14Size, FormatHex, CompareUnsigned32},
    {u"Time Stamp", 100, wire::ModuleLayout::TimeStamp, FormatHex, CompareUnsigned32},
    {u"File Type", 60, wire::ModuleLayout::FileType, FormatFileType, CompareUnsigned8},
    {u"Is OID", 100, wire::ModuleLayout::ObjectStoreImage, FormatByte, CompareUnsigned8},
    {u"Pageable", 50, wire::ModuleLayout::PagingMode, FormatPageable, CompareUnsigned8},
};
// Name, Addr Range, Image Size, Global Usage, Proc Usage, Module Handle, Entry Point, Version,
// File Type, Pageable and Full Path. Name comes first although its id is 4, since display order
// follows this list and not the table. Ids don't carry over between tables: Version is 14 here and
// 25 for processes.
constexpr int32_t kModuleDefaults[] = {4, 2, 3, 7, 8, 6, 10, 14, 21, 23, 11};

// Type covers the run of fields from ObjectType to TypeTag, so its formatter can use both the
// number and the tag. Obj Name and Handle Desc read the same Detail part of the record through
// different formatters, and Handle Desc is the one column paired with CompareNone.
constexpr ColumnDesc kHandleColumns[] = {
    {u"Handle", 120, wire::HandleLayout::HandleValue, FormatHex, CompareUnsigned32},
    {u"Access Key", 100, wire::HandleLayout::AccessKey, FormatHex8, CompareUnsigned32},
    {u"Global Refs", 80, wire::HandleLayout::TotalRefCount, FormatDecimal, CompareUnsigned32},
    {u"Proc Refs", 80, wire::HandleLayout::ProcessRefCount, FormatDecimal, CompareUnsigned32},
    {u"Type", 80, Fields(wire::HandleLayout::ObjectType, wire::HandleLayout::TypeTag),
     FormatHandleType, CompareUnsigned32},
    {u"Object Ptr", 110, wire::HandleLayout::ObjectAddress, FormatHex8, CompareUnsigned32},
    {u"Extra Info", 90, wire::HandleLayout::ExtraInfo, FormatHex, CompareUnsigned32},
    {u"Obj Name", 100, wire::HandleLayout::Detail, FormatObjectName, CompareObjectName},
    {u"Handle Desc", 120, wire::HandleLayout::Detail, FormatHandleDescription, CompareNone},
};
// All nine columns are shown, in another order than the table's: Handle, Type, Access Key, Object
// Ptr, Global Refs, Proc Refs, Obj Name, Handle Desc and Extra Info. A tenth column would stay out
// of the default layout until its id is added here.
constexpr int32_t kHandleDefaults[] = {0, 4, 1, 5, 2, 3, 7, 8, 6};

// Window Rect and Client Rect each cover a run of fields from the left edge to the bottom one, so
// that one cell can show the whole rectangle. Handle uses an indenting formatter, unlike the
// handle columns of the other tables, but is still compared as a plain number.
constexpr ColumnDesc kWindowColumns[] = {
    {u"Handle", 150, wire::WindowLayout::WindowHandle, FormatIndentedHandle, CompareUnsigned32},
    {u"Owner Thread", 96, wire::WindowLayout::OwnerThreadId, FormatHex8, CompareUnsigned32},
    {u"Caption", 150, wire::WindowLayout::WindowText, FormatText, CompareText},
    {u"Window Proc", 96, wire::WindowLayout::WindowProc, FormatHex, CompareUnsigned32},
    {u"Style", 96, wire::WindowLayout::Style, FormatWindowStyle, CompareUnsigned32},
    {u"ExStyle", 96, wire::WindowLayout::ExStyle, FormatWindowExStyle, CompareUnsigned32},
    {u"Instance", 96, wire::WindowLayout::Instance, FormatHex, CompareUnsigned32},
    {u"Window ID", 96, wire::WindowLayout::WindowId, FormatHex, CompareUnsigned32},
    {u"User Data", 96, wire::WindowLayout::UserData, FormatHex, CompareUnsigned32},
    {u"Window Rect", 96, Fields(wire::WindowLayout::WindowLeft, wire::WindowLayout::WindowBottom),
     FormatRect, CompareUnsigned32},
    {u"Client Rect", 96, Fields(wire::WindowLayout::ClientLeft, wire::WindowLayout::ClientBottom),
     FormatRect, CompareUnsigned32},
    {u"Status", 96, wire::WindowLayout::Status, FormatWindowStatus, CompareUnsigned32},
    {u"Class Name", 150, wire::WindowLayout::ClassName, FormatText, CompareText},
    {u"Class Proc", 96, wire::WindowLayout::ClassProc, FormatHex, CompareUnsigned32},
    {u"Class Style", 96, wire::WindowLayout::ClassStyle, FormatWindowStyle, CompareUnsigned32},
    {u"Menu Name", 96, wire::WindowLayout::MenuName, FormatText, CompareText},
    {u"Class Module", 96, wire::WindowLayout::ClassModule, FormatHex, CompareUnsigned32},
    {u"Small Icon", 96, wire::WindowLayout::ClassSmallIcon, FormatHex, CompareUnsigned32},
    {u"Icon", 96, wire::WindowLayout::ClassIcon, FormatHex, CompareUnsigned32},
    {u"Cursor", 96, wire::WindowLayout::ClassCursor, FormatHex, CompareUnsigned32},
    {u"Background Brush", 96, wire::WindowLayout::ClassBackground, FormatHex, CompareUnsigned32},
    {u"Window Extra Bytes", 96, wire::WindowLayout::WindowExtraBytes, FormatDecimal,
     CompareUnsigned32},
    {u"Class Extra Bytes", 96, wire::WindowLayout::ClassExtraBytes, FormatDecimal,
     CompareUnsigned32},
    {u"Atom", 96, wire::WindowLayout::ClassAtom, FormatWord, CompareUnsigned16},
};
// Handle, Caption, Class Name, Status, Owner Thread, Window Proc, Style, ExStyle and Window Rect.
// Client Rect, id 10, and the icon, cursor and brush columns, 17 to 20, are among those left out.
constexpr int32_t kWindowDefaults[] = {0, 2, 12, 11, 1, 3, 4, 5, 9};

// A row of this list stands for one heap block, so PID and Heap ID repeat for the blocks of one
// heap. Block Size and Lock Count are shown in decimal, the handles, addresses and ids in
// hexadecimal.
constexpr ColumnDesc kHeapColumns[] = {
    {u"Handle", 130, wire::HeapBlockLayout::BlockHandle, FormatHex, CompareUnsigned32},
    {u"Address", 130, wire::HeapBlockLayout::BlockAddress, FormatHex8, CompareUnsigned32},
    {u"Block Size", 100, wire::HeapBlockLayout::BlockSize, FormatDecimal, CompareUnsigned32},
    {u"Flags", 90, wire::HeapBlockLayout::Flags, FormatHeapFlags, CompareUnsigned32},
    {u"Lock Count", 60, wire::HeapBlockLayout::LockCount, FormatDecimal, CompareUnsigned32},
    {u"Reserved", 90, wire::HeapBlockLayout::Reserved, FormatHex, CompareUnsigned32},
    {u"PID", 90, wire::HeapBlockLayout::ProcessId, FormatHex, CompareUnsigned32},
    {u"Heap ID", 130, wire::HeapBlockLayout::HeapId, FormatHex8, CompareUnsigned32},
};
// Leaves out only Reserved, 5, and PID, 6, so Heap ID, 7, follows Lock Count.
constexpr int32_t kHeapDefaults[] = {0, 1, 2, 3, 4, 7};

// Each column is given the same run of fields, from Region through Description, and the formatter
// alone decides which part to show. A new column therefore needs a formatter of its own over the
// same run, not another field.
constexpr ColumnDesc kMemoryColumns[] = {
    {u"Base Address", 150, Fields(wire::MemoryLayout::Region, wire::MemoryLayout::Description),
     FormatRegionBase, CompareUnsigned32},
    {u"Type", 96, Fields(wire::MemoryLayout::Region, wire::MemoryLayout::Description),
     FormatRegionType, CompareUnsigned32},
    {u"Size", 96, Fields(wire::MemoryLayout::Region, wire::MemoryLayout::Description),
     FormatRegionSize, CompareUnsigned32},
    {u"PFNs", 96, Fields(wire::MemoryLayout::Region, wire::MemoryLayout::Description),
     FormatRegionPfns, CompareUnsigned32},
    {u"Blocks", 96, Fields(wire::MemoryLayout::Region, wire::MemoryLayout::Description),
     FormatRegionBlocks, CompareUnsigned32},
    {u"Protection", 96, Fields(wire::MemoryLayout::Region, wire::MemoryLayout::Description),
     FormatProtection, CompareUnsigned32},
    {u"Description", 96, Fields(wire::MemoryLayout::Region, wire::MemoryLayout::Description),
     FormatRegionDescription, CompareUnsigned32},
};
// Shows everything but PFNs, id 3: Base Address, Type, Size, Blocks, Protection and Description.
constexpr int32_t kMemoryDefaults[] = {0, 1, 2, 4, 5, 6};

} // namespace

const CColumnSet& ProcessColumnSet() {
    // A function-local static is built on the first call, and since C++11 exactly once even if
    // several threads arrive together. Later calls return the same object, so callers may keep the
    // reference. Only the process set passes a third argument; the others are built from a table
    // and its defaults.
    static const CTableColumnSet set(kProcessColumns, kProcessDefaults, kProcessSlotColumn);
    return set;
}

// Null means the architecture has no catalogue, so the caller must test the result before using
// it. That is why this accessor returns a pointer while the others return references.
const CColumnSet* ThreadColumnSet(uint16_t architecture) {
    // Both sets are built on the first call, whichever processor is asked for.
    static const CTableColumnSet arm(kArmThreadColumns, kThreadDefaults);
    static const CTableColumnSet x86(kX86ThreadColumns, kThreadDefaults);
    // Only 0 and 5 have a catalogue. Another processor would take a context table, a joined
    // catalogue, a set and a case here.
    switch (architecture) {
    case 0:
        return &x86;
    case 5:
        return &arm;
    default:
        return nullptr;
    }
}

const CColumnSet& ModuleColumnSet() {
    // One set serves all processors; only the thread accessor depends on the architecture.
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
    // The table and its ids are constexpr data with static storage, so they exist before the first
    // call and for as long as the set does.
    static const CTableColumnSet set(kMemoryColumns, kMemoryDefaults);
    return set;
}

} // namespace kinglet::lists
