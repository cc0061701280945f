#pragma once
// One device file opened as host code: a private copy of the shared object is
// opened so that every process that loads a library gets its own instance (its
// own data, its own start-up), as every process of the device has its own copy
// of a library's data.

#include "ceapi/entry.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace kinglet::device {

class DeviceImage {
public:
    // Opens the host file; null with *error set (193 when it is no loadable
    // device program, 2 when it cannot be read).
    static std::unique_ptr<DeviceImage> open(const std::filesystem::path& hostFile,
                                             uint32_t* error);
    ~DeviceImage();
    DeviceImage(const DeviceImage&) = delete;
    DeviceImage& operator=(const DeviceImage&) = delete;

    // An exported symbol, or null.
    void* symbol(const std::string& name) const;
    ceapi::ProgramEntry programEntry() const;
    ceapi::LibraryEntry libraryEntry() const;

    // Bytes the loaded image spans (its loadable segments), rounded to 4 KB.
    uint32_t imageSize() const { return m_imageSize; }
    // Where the host placed it: maps host code addresses to offsets in the image.
    uintptr_t hostBase() const { return m_hostBase; }

private:
    explicit DeviceImage(void* handle);

    void* m_handle;
    uintptr_t m_hostBase = 0;
    uint32_t m_imageSize = 0;
};

} // namespace kinglet::device
