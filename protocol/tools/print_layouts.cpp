// Prints the command catalogue and every record's field table as Markdown,
// from the same declarations the code uses. docs/protocol.md carries its output.
#include "kinglet/protocol/protocol.h"

#include <cstdio>
#include <span>
#include <string_view>

namespace {

using namespace kinglet::protocol;

// The name ends up in the kind column of the printed tables. The switch has no default, which lets
// a compiler warn when a new kind has no case; the question mark is returned only for a value that
// matches none.
const char* KindName(FieldKind kind) {
    switch (kind) {
    case FieldKind::U8:
        return "u8";
    case FieldKind::U16:
        return "u16";
    case FieldKind::U32:
        return "u32";
    case FieldKind::I32:
        return "i32";
    case FieldKind::FileTime:
        return "file time";
    case FieldKind::Text:
        return "text";
    case FieldKind::Bytes:
        return "bytes";
    }
    return "?";
}

const char* ShapeName(ReplyShape shape) {
    switch (shape) {
    case ReplyShape::None:
        return "none";
    case ReplyShape::FixedRecord:
        return "fixed record";
    case ReplyShape::CountedBlock:
        return "counted block";
    case ReplyShape::RecordList:
        return "record list";
    case ReplyShape::Chunked:
        return "chunked";
    case ReplyShape::Special:
        return "special";
    }
    return "?";
}

const char* PayloadName(PayloadKind payload) {
    switch (payload) {
    case PayloadKind::None:
        return "none";
    case PayloadKind::Fixed:
        return "fixed";
    case PayloadKind::Text:
        return "text";
    case PayloadKind::ByParam:
        return "by param";
    case PayloadKind::Raw:
        return "raw, uncounted";
    }
    return "?";
}

// Prints one table row per command in catalogue order. A row is put together by several printf
// calls, and each has to leave the column separators right for the next, also when an optional
// part is left out.
void PrintCatalogue() {
    std::printf(
        "| code | name | payload | reply | size | end marker |\n|---|---|---|---|---|---|\n");
    for (const CommandInfo& c : kCommandCatalogue) {
        // The name is a string_view, which need not end in a NUL, so its length is passed as the
        // precision. printf expects an int there, hence the cast.
        std::printf("| 0x%08X | `%.*s` | %s", c.code, static_cast<int>(c.name.size()),
                    c.name.data(), PayloadName(c.payload));
        if (c.payloadSize != 0) {
            std::printf(" (%u)", c.payloadSize);
        }
        std::printf(" | %s | %u | ", ShapeName(c.reply), c.replySize);
        // Without a listed end marker the cell stays empty, but the row is still closed below and
        // keeps its six columns.
        if (c.end.listed) {
            std::printf("u32 at %u = 0x%X", c.end.offset, c.end.value);
        }
        std::printf(" |\n");
    }
}

// Works for any layout type with kSize, kEnd and kFields, all read from the type itself, so no
// record is needed. For the heap block the heading reads "Heap block, 36 bytes", and its Flags row
// starts with offset 16 and size 4. Rows follow the order of the field table.
template <class Layout> void PrintRecord(const char* name) {
    std::printf("\n#### %s, %u bytes", name, Layout::kSize);
    if (Layout::kEnd.listed) {
        std::printf(" (end of list: u32 at %u = 0x%X)", Layout::kEnd.offset, Layout::kEnd.value);
    }
    std::printf("\n\n| offset | size | kind | field |\n|---|---|---|---|\n");
    for (const FieldInfo& f : Layout::kFields) {
        std::printf("| %u | %u | %s | %.*s |\n", f.offset, f.size, KindName(f.kind),
                    static_cast<int>(f.name.size()), f.name.data());
    }
}

} // namespace

// The order of the calls is the order of the sections in the output. Layouts are not found
// automatically: a new one needs its own line here to get a table.
int main() {
    std::printf("### Command catalogue\n\n");
    PrintCatalogue();
    std::printf("\n### Records\n");
    PrintRecord<ProcessLayout>("Process");
    PrintRecord<ModuleUserLayout>("Module user");
    PrintRecord<ThreadArmLayout>("Thread, ARM");
    PrintRecord<ThreadX86Layout>("Thread, x86");
    PrintRecord<ModuleLayout>("Module");
    PrintRecord<HandleLayout>("Handle");
    // The type numbers and tags in these headings are plain text typed here, not taken from the
    // layouts, so they have to be kept in step by hand.
    PrintRecord<EventHandleLayout>("Handle detail: event (type 4)");
    PrintRecord<MutexHandleLayout>("Handle detail: mutex (type 5)");
    PrintRecord<Type6HandleLayout>("Handle detail: type 6");
    PrintRecord<SocketHandleLayout>("Handle detail: socket (type 11)");
    PrintRecord<SemaphoreHandleLayout>("Handle detail: semaphore (type 13)");
    PrintRecord<FileMappingHandleLayout>("Handle detail: file mapping (type 14)");
    PrintRecord<OpenDeviceOs5HandleLayout>("Handle detail: open device \"W32D\", OS 5");
    PrintRecord<OpenDeviceOs4HandleLayout>("Handle detail: open device \"W32D\", OS 4");
    PrintRecord<FileHandleLayout>("Handle detail: file \"PFSD\"");
    PrintRecord<WindowLayout>("Window");
    PrintRecord<HeapBlockLayout>("Heap block");
    PrintRecord<CallFrameLayout>("Call stack frame");
    PrintRecord<RegionSummaryLayout>("Region, summary form");
    PrintRecord<RegionBlockLayout>("Region, block form");
    PrintRecord<MemoryLayout>("Memory map record");
    PrintRecord<ModuleInfoLayout>("Module information");
    PrintRecord<ModuleNameLayout>("Module name reply");
    PrintRecord<FileInfoLayout>("File information");
    PrintRecord<FindLayout>("Find record");
    PrintRecord<DeviceInfoLayout>("Device information");
    PrintRecord<BoardVariablesLayout>("Board variables");
    PrintRecord<DebugZoneLayout>("Debug zones");
    PrintRecord<MouseInputLayout>("Input event: mouse (type 0)");
    PrintRecord<KeyboardInputLayout>("Input event: keyboard (type 1)");
    return 0;
}
