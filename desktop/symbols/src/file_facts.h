#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace kinglet::symbols {

// What image validation compares against the device's copy of a file.
struct FileFacts {
    uint64_t lastWriteTime = 0; // 64-bit file time: 100 ns units since 1601-01-01 UTC
    uint64_t size = 0;
    bool isDirectory = false;
};

// Facts of an existing file or folder; none when the path names nothing.
std::optional<FileFacts> fileFacts(const std::string& path);

// A POSIX time (seconds and nanoseconds since 1970) as a file time. The
// emulator stamps device copies with the same conversion.
uint64_t fileTimeFromPosix(int64_t seconds, int64_t nanoseconds);

} // namespace kinglet::symbols
