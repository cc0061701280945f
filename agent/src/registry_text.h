// The registry export text: the pieces the export writes, as UTF-16 strings.
//
// Every piece ends its own lines with CR LF. Values are written whole: a long
// string or binary value is never cut to fit a buffer.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kinglet::agent {

// "[root]\r\n" or "[root\keyPath]\r\n".
std::u16string StartingPath(std::u16string_view rootName, std::u16string_view keyPath);
std::u16string StartingLine(std::u16string_view startingPath);
// "\r\n[path]\r\n".
std::u16string SectionLine(std::u16string_view keyPath);
// "\r\nError\r\n": a key whose subkeys cannot be enumerated.
std::u16string ErrorText();

// One value line: the name part ("@ = " for the unnamed value, "\"name\" = "
// otherwise) and the value text by type. Types without a text form of their own
// (0, 5, 6 and above 10) are written as typed bytes, "hex(n):", like 2 and 7 to 10.
std::u16string ValueLine(std::u16string_view name, uint32_t type, std::span<const uint8_t> data);

// The byte list of a binary value: "%02x," per byte, a "\\\r\n" continuation
// after every 21st byte index (so 22 bytes on the first line, 21 on the others)
// when more bytes follow, and "\r\n" at the end.
std::u16string ByteList(std::span<const uint8_t> data);

} // namespace kinglet::agent
