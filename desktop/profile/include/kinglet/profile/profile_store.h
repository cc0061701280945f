// The store through which the desktop keeps its settings and the list kinds'
// column layouts: named values in named sections, as in a Windows profile file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kinglet::shell {

class ProfileStore {
public:
    virtual ~ProfileStore() = default;

    virtual bool WriteString(std::wstring_view section, std::wstring_view key,
                             std::wstring_view text) = 0;
    virtual bool WriteInteger(std::wstring_view section, std::wstring_view key, int32_t value) = 0;
    // Stores the bytes followed by a check byte (their sum modulo 256).
    virtual bool WriteBinary(std::wstring_view section, std::wstring_view key, const uint8_t* bytes,
                             size_t count) = 0;

    // The stored text (at most kMaxStringLength characters), or the default.
    virtual std::wstring GetString(std::wstring_view section, std::wstring_view key,
                                   std::wstring_view defaultText) = 0;
    virtual int32_t GetInteger(std::wstring_view section, std::wstring_view key,
                               int32_t defaultValue) = 0;
    // True when a value was found and its check byte is right; otherwise false
    // and an empty array.
    virtual bool GetBinary(std::wstring_view section, std::wstring_view key,
                           std::vector<uint8_t>& bytes) = 0;

    static constexpr size_t kMaxStringLength = 4095;
};

} // namespace kinglet::shell
