// The store through which the desktop keeps its settings and the list kinds'
// column layouts: named values in named sections, as in a Windows profile file.
// Names and values are UTF-8 text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kinglet::shell {

class ProfileStore {
public:
    virtual ~ProfileStore() = default;

    virtual bool WriteString(std::string_view section, std::string_view key,
                             std::string_view text) = 0;
    virtual bool WriteInteger(std::string_view section, std::string_view key, int32_t value) = 0;
    // Stores the bytes followed by a check byte (their sum modulo 256).
    virtual bool WriteBinary(std::string_view section, std::string_view key, const uint8_t* bytes,
                             size_t count) = 0;

    // The stored text (at most kMaxStringLength characters, malformed UTF-8
    // replaced by U+FFFD), or the default.
    virtual std::string GetString(std::string_view section, std::string_view key,
                                  std::string_view defaultText) = 0;
    virtual int32_t GetInteger(std::string_view section, std::string_view key,
                               int32_t defaultValue) = 0;
    // True when a value was found and its check byte is right; otherwise false
    // and an empty array.
    virtual bool GetBinary(std::string_view section, std::string_view key,
                           std::vector<uint8_t>& bytes) = 0;

    // Between BeginUpdate and EndUpdate, writes are gathered and EndUpdate
    // stores them all at once, so that a save interrupted part way leaves the
    // values all old or all new. A store without files has nothing to gather.
    // EndUpdate is false when the gathered writes could not be stored.
    virtual void BeginUpdate() {}
    virtual bool EndUpdate() { return true; }

    static constexpr size_t kMaxStringLength = 4095;
};

} // namespace kinglet::shell
