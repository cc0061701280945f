/*
 * Small text helpers for names, paths and messages, free of shared state. They work on UTF-8
 * bytes, and DevicePath converts its result to UTF-16 for the device.
 */
#include "kinglet/link/link_text.h"

#include "kinglet/protocol/text.h"

#include <algorithm>

namespace kinglet::link {

std::string ArchitectureNumberName(uint32_t architecture) {
    static constexpr const char* kNames[] = {"x86", "MIPS", "Alpha", "PPC",
                                             "SHX", "ARM",  "IA64",  "Alpha64"};
    // Just the low 16 bits count; a number past the table, such as 8, gives an empty name.
    const uint32_t number = architecture & 0xFFFF;
    return number < std::size(kNames) ? kNames[number] : "";
}

std::u16string DevicePath(std::string_view deviceFolder, std::string_view fileName) {
    std::string path(deviceFolder);
    if (path.empty() || path.back() != '\\')
        path += '\\';
    path += fileName;
    return protocol::Utf8ToUtf16(path);
}

std::string_view FileNameOfPath(std::string_view path) {
    // Either slash separates; without one the whole path is the name.
    const size_t separator = path.find_last_of("/\\");
    return separator == std::string_view::npos ? path : path.substr(separator + 1);
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [&](char x, char y) { return lower(x) == lower(y); });
}

std::string CutToCharacters(std::string text, size_t characters) {
    size_t count = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        // UTF-8 continuation bytes do not start a character. Cutting "aéb" to 2 stops at b, byte
        // 3, leaving "aé" whole.
        const bool starts = (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
        if (starts && count++ == characters) {
            text.resize(i);
            break;
        }
    }
    return text;
}

} // namespace kinglet::link
