/*
 * Turns a handle record into the lines of a details view, each one a text or a separator.
 * ObjectDetailLines starts an empty Lines, lets TypeLines append what the object type calls for,
 * then adds a device section if the record carries the open-device tag. The helpers append to the
 * same Lines in display order, and each reads the same bytes through the view for its own layout,
 * so the type, the tag and the OS version must be settled before a view is chosen.
 */
#include <array>
#include <cstdio>
#include <kinglet/lists/actions/object_details.h>
#include <kinglet/protocol/byte_order.h>
#include <string_view>

namespace kinglet::lists::actions {
namespace {

namespace wire = kinglet::protocol;

// Collects lines in call order. Names that come from the record go through Text, which has no
// length limit, while Format cuts its result to 599 characters.
class Lines {
public:
    void Text(std::string text) { m_lines.push_back({std::move(text)}); }
    void Separator() { m_lines.push_back({{}, true}); }
    template <class... Args> void Format(const char* format, Args... args) {
        char text[600];
        std::snprintf(text, sizeof text, format, args...);
        Text(text);
    }
    void Flag(const char* name, uint8_t value) {
        Format("%s: %s", name, value != 0 ? "TRUE" : "FALSE");
    }
    void Hex8(const char* name, uint32_t value) { Format("%s: 0x%08X", name, value); }
    void Hex(const char* name, uint32_t value) { Format("%s: 0x%x", name, value); }
    void Signed(const char* name, uint32_t value) {
        // The wire value is unsigned; the cast makes 0xFFFFFFFF print as -1.
        Format("%s: %d", name, static_cast<int32_t>(value));
    }
    // A text line only when the text is not empty.
    void NonEmpty(const char* name, const wire::WireText& text) {
        if (!text.empty()) {
            Text(std::string(name) + ": " + text.ToUtf8());
        }
    }
    std::vector<DetailLine> Take() { return std::move(m_lines); }

private:
    std::vector<DetailLine> m_lines;
};

uint32_t WordOf(std::span<const std::byte> words, size_t index) {
    // Index 2 reads bytes 8 to 11. The caller has to keep the index below the number of words in
    // the span.
    return wire::LoadLE<uint32_t>(words.data() + 4 * index);
}

void EventLines(Lines& lines, const wire::EventHandleView& event) {
    lines.Flag("onequeue", event.EventFlags0());
    lines.Format("state: %s", event.Signalled() != 0 ? "SIGNALED" : "RESET");
    lines.Flag("manualreset", event.EventFlags2());
    lines.Flag("bMaxPrio", event.EventFlags3());
    lines.Hex("dwData", event.EventWord());
}

void MutexLines(Lines& lines, const wire::MutexHandleView& mutex) {
    lines.Flag("bListed", mutex.MutexByte0());
    lines.Flag("bListedPrio", mutex.MutexByte1());
    lines.Format("LockCount: %d", static_cast<int>(mutex.LockCount()));
    lines.Hex8("OwnerThrd", mutex.OwnerThreadId());
}

void SocketLines(Lines& lines, const wire::SocketHandleView& socket) {
    lines.Signed("AF", socket.AddressFamily());
    lines.Signed("Type", socket.SocketType());
    lines.Signed("Protocol", socket.SocketProtocol());
}

void SemaphoreLines(Lines& lines, const wire::SemaphoreHandleView& semaphore) {
    lines.Signed("lCount", semaphore.Count());
    lines.Signed("lMaxCount", semaphore.MaximumCount());
    lines.Signed("lPending", semaphore.PendingCount());
}

void FileMappingLines(Lines& lines, const wire::FileMappingHandleView& mapping) {
    lines.Hex8("hFile", mapping.MappingWord0());
    lines.Hex8("pBase", mapping.MappingWord1());
    lines.Hex8("pDirty", mapping.MappingWord2());
    lines.Hex("length", mapping.MappingWord3());
    lines.Hex("filelen", mapping.MappingWord4());
    lines.Hex("reslen", mapping.MappingWord5());
    lines.Signed("dwDirty", mapping.MappingWord6());
    const auto flags = mapping.MappingBytes();
    // The names stand in the order of the bytes, so flags[2] is shown as bDirectROM.
    constexpr std::array<const char*, 4> kFlagNames = {"bRestart", "bNoAutoFlush", "bDirectROM",
                                                       "bFlushFlags"};
    for (size_t i = 0; i < kFlagNames.size(); ++i) {
        lines.Flag(kFlagNames[i], static_cast<uint8_t>(flags[i]));
    }
}

void TypeLines(Lines& lines, const wire::HandleView& handle) {
    const std::byte* bytes = handle.data();
    // Each case picks the view that fits the type. Another type adds no lines here, though the tag
    // test in ObjectDetailLines may still add some.
    switch (handle.ObjectType()) {
    case wire::kHandleTypeEvent:
        EventLines(lines, wire::EventHandleView(bytes));
        break;
    case wire::kHandleTypeMutex:
        MutexLines(lines, wire::MutexHandleView(bytes));
        break;
    case wire::kHandleTypeSocket:
        SocketLines(lines, wire::SocketHandleView(bytes));
        break;
    case wire::kHandleTypeSemaphore:
        SemaphoreLines(lines, wire::SemaphoreHandleView(bytes));
        break;
    case wire::kHandleTypeFileMapping:
        FileMappingLines(lines, wire::FileMappingHandleView(bytes));
        break;
    default:
        break;
    }
}

// The open-handle words both versions share, after the device's name and module.
template <class OpenDeviceView>
void OpenHandleLines(Lines& lines, const OpenDeviceView& device, uint32_t refCount) {
    lines.Format("RefCnt: %u", refCount);
    lines.Text("Module: " + device.DeviceName().ToUtf8());
    lines.Separator();
    lines.Hex8("OpenData", device.OpenWord0());
    lines.Format("OpenRefCnt: %u", device.OpenWord1());
    lines.Hex8("KHandle", device.OpenWord2());
    lines.Hex8("OwnerProc", device.OpenWord3());
    lines.Separator();
}

// The device structure of an OS 4 kernel: fourteen driver words from its
// index to its library, then its id, power state, flags and file system data.
void Os4DeviceLines(Lines& lines, const wire::OpenDeviceOs4HandleView& device) {
    // The old three-character device prefix.
    lines.Text("type: " + device.DevicePrefix().ToUtf8());
    OpenHandleLines(lines, device, device.DeviceReferences());
    constexpr std::array<const char*, 14> kWordNames = {
        "index",  "dwData",  "dwLoadOrder", "fnInit",    "fnDeinit",  "fnOpen",    "fnClose",
        "fnRead", "fnWrite", "fnSeek",      "fnControl", "fnPowerup", "fnPowerdn", "hLib"};
    // Names and words pair up by position: index 2 is labelled dwLoadOrder and the last, index 13,
    // hLib. Adding or moving a name shifts each label after it.
    const auto words = device.DriverWords();
    for (size_t i = 0; i < kWordNames.size(); ++i) {
        lines.Hex8(kWordNames[i], WordOf(words, i));
    }
    lines.Hex8("dwId", device.DeviceId());
    lines.Hex8("PwrOn", device.DevicePowerOn());
    lines.Hex8("wFlags", device.DeviceFlags());
    lines.Hex8("dwFSDData", device.DeviceFsdData());
}

// The device structure of an OS 5 kernel: fifteen driver words from its
// entry points to its id, its flags, references, parent and activation id,
// then its names packed one after another.
void Os5DeviceLines(Lines& lines, const wire::OpenDeviceOs5HandleView& device) {
    const auto names = device.DeviceNames();
    // The block holds two-byte units; an odd last byte is left out.
    const size_t nameUnits = names.size() / 2;
    // The first packed name heads the section as name, and the loop at the end shows the same text
    // again as LegacyName.
    lines.NonEmpty("name", wire::WireText::Within(names.data(), nameUnits));
    OpenHandleLines(lines, device, device.DeviceReferences());
    constexpr std::array<const char*, 15> kWordNames = {
        "fnInit",    "fnPreDeinit", "fnDeinit", "fnOpen", "fnPreClose",
        "fnClose",   "fnRead",      "fnWrite",  "fnSeek", "fnControl",
        "fnPowerup", "fnPowerdn",   "dwData",   "hLib",   "dwId"};
    // Here the table ends with dwId at index 14, bytes 56 to 59, so the id needs no line of its
    // own as it does for OS 4.
    const auto words = device.DriverWords();
    for (size_t i = 0; i < kWordNames.size(); ++i) {
        lines.Hex8(kWordNames[i], WordOf(words, i));
    }
    lines.Hex8("wFlags", device.DeviceFlags());
    // The same count that stands near the top in decimal as RefCnt, here in hexadecimal.
    lines.Hex8("dwRefCnt", device.DeviceReferences());
    lines.Hex8("hParent", device.DeviceParent());
    lines.Hex8("dwActivateId", device.DeviceActivateId());
    constexpr std::array<const char*, 4> kNameLabels = {"LegacyName", "DeviceName", "BusName",
                                                        "DeviceKey"};
    size_t unit = 0;
    // Offsets count units, not bytes. If the first name is COM1: with five units, the next starts
    // at unit 6, past the terminator. An empty name adds no line but still uses one unit, so the
    // later labels stay in step. The loop stops early when the block has no units left.
    for (const char* label : kNameLabels) {
        if (unit >= nameUnits) {
            break;
        }
        const auto name = wire::WireText::Within(names.data() + 2 * unit, nameUnits - unit);
        lines.NonEmpty(label, name);
        unit += name.size() + 1;
    }
}

} // namespace

std::vector<DetailLine> ObjectDetailLines(const wire::HandleView& handle, uint16_t osMajor) {
    Lines lines;
    TypeLines(lines, handle);
    // The tag decides this, not the object type, so the device lines come on top of whatever
    // TypeLines wrote.
    if (wire::HasTypeTag(handle, wire::kTagOpenDevice)) {
        if (osMajor >= 5) {
            Os5DeviceLines(lines, wire::OpenDeviceOs5HandleView(handle.data()));
        } else {
            Os4DeviceLines(lines, wire::OpenDeviceOs4HandleView(handle.data()));
        }
    }
    return lines.Take();
}

} // namespace kinglet::lists::actions
