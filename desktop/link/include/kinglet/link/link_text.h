// Small text rules of the link: architecture names, device paths, PC file names.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kinglet::link {

// "x86", "MIPS", "Alpha", "PPC", "SHX", "ARM", "IA64", "Alpha64" for 0 to 7
// (low 16 bits of the number); empty for any other number.
std::string ArchitectureNumberName(uint32_t architecture);

// The device path of a file in a device folder: the folder, a backslash unless
// the folder already ends with one, and the name ("\" + "a.exe" = "\a.exe").
std::u16string DevicePath(std::string_view deviceFolder, std::string_view fileName);

// The part of a PC path after its last separator ('/' or '\').
std::string_view FileNameOfPath(std::string_view path);

bool EqualsIgnoringCase(std::string_view a, std::string_view b);

// At most this many characters of UTF-8 text, never splitting a character.
std::string CutToCharacters(std::string text, size_t characters);

} // namespace kinglet::link
