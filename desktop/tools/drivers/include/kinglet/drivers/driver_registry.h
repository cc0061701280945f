// The device's HKEY_LOCAL_MACHINE\Drivers key as the drivers dialog reads it
// from the registry export text: the loaded drivers (the keys below
// Drivers\Active) and the drivers the registry offers (every key with a "Dll"
// value), each with its values.
#pragma once

#include <cstddef>
#include <map>
#include <span>
#include <string>
#include <string_view>

namespace kinglet::drivers {

// Orders texts without regard to letter case, by the device's name fold
// (ASCII and Latin-1 letters).
struct NoCaseLess {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const;
};
bool EqualsNoCase(std::string_view a, std::string_view b);

// Value name -> value text: the text between the quotation marks of a string
// value, the rest of the line for others ("dword:00000001").
using DriverValues = std::map<std::string, std::string, NoCaseLess>;
// Key path below the root ("Drivers\BuiltIn\Serial") -> its values.
using DriverKeys = std::map<std::string, DriverValues, NoCaseLess>;

struct DriversRegistry {
    DriverKeys active;    // Drivers\Active\NN, each with "ActiveIndex" NN and a "Key"
    DriverKeys available; // every key with a "Dll" value
};

// Parses export text (UTF-8). Text after a ";" on a line is a comment. A
// loaded driver without a "Key" value is dropped.
DriversRegistry ParseDriversExport(std::string_view text);

// The export as the device sends it, UTF-16 little-endian bytes, as UTF-8.
// An odd last byte is dropped.
std::string ExportTextOf(std::span<const std::byte> utf16);

// The device handle of a loaded driver's "Hnd" value ("dword:00a3c0b0"), or
// 0 when the value is missing, not a dword or not a number.
uint32_t DeviceHandleOf(const DriverValues& values);

} // namespace kinglet::drivers
