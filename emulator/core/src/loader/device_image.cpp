/*
 * Loads device programs and libraries, which are ELF shared objects, into the host process.
 * Opening checks the file, copies it under a name of its own, maps the copy with dlopen and
 * deletes it. The resulting object owns the dlopen handle, measures how much address space the
 * image takes and looks up entry points in it until its destructor closes the handle.
 */
#include "kinglet/emulator/core/device_image.h"

#include "ceapi/types.h"
#include "kinglet/host/owned_temp_folder.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <link.h>
#include <system_error>
#include <unistd.h>

namespace kinglet::device {

namespace fs = std::filesystem;

namespace {

// Folder for the private copies, made once per host process and removed at
// its end (each copy goes as soon as it is open); a killed process's folder is
// removed by the next device that starts.
class CopiesFolder {
public:
    CopiesFolder() {
        try {
            m_folder = host::OwnedTempFolder("kinglet-device-");
        } catch (const fs::filesystem_error&) {
            // The copies then go straight into the temporary folder.
        }
    }
    fs::path path() const { return m_folder.Empty() ? fs::temp_directory_path() : m_folder.Path(); }

private:
    host::OwnedTempFolder m_folder;
};

const fs::path& copiesFolder() {
    static const CopiesFolder folder;
    static const fs::path path = folder.path();
    return path;
}

bool looksLikeSharedObject(const fs::path& file) {
    FILE* f = std::fopen(file.c_str(), "rb");
    if (!f)
        return false;
    unsigned char magic[4] = {};
    const size_t n = std::fread(magic, 1, 4, f);
    std::fclose(f);
    return n == 4 && magic[0] == 0x7F && magic[1] == 'E' && magic[2] == 'L' && magic[3] == 'F';
}

struct SpanSearch {
    uintptr_t base;
    uint64_t span = 0;
};

// A nonzero return ends dl_iterate_phdr, so the walk stops at the image whose load address
// matches. The span is the highest end of a PT_LOAD segment, counted from that address.
int measure(dl_phdr_info* info, size_t, void* data) {
    auto* search = static_cast<SpanSearch*>(data);
    if (info->dlpi_addr != search->base)
        return 0;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const auto& header = info->dlpi_phdr[i];
        if (header.p_type == PT_LOAD && header.p_vaddr + header.p_memsz > search->span)
            search->span = header.p_vaddr + header.p_memsz;
    }
    return 1;
}

} // namespace

std::unique_ptr<DeviceImage> DeviceImage::open(const fs::path& hostFile, uint32_t* error) {
    std::error_code failed;
    if (!fs::is_regular_file(hostFile, failed)) {
        *error = ceapi::error::kFileNotFound;
        return nullptr;
    }
    if (!looksLikeSharedObject(hostFile)) {
        *error = ceapi::error::kBadExeFormat;
        return nullptr;
    }
    // dlopen returns the existing handle for a file that is already open, so numbered copies
    // (1-app.exe, 2-app.exe) give each open its own mapping and its own static data.
    static std::atomic<uint32_t> counter{0};
    const fs::path copy =
        copiesFolder() / (std::to_string(++counter) + "-" + hostFile.filename().string());
    fs::copy_file(hostFile, copy, fs::copy_options::overwrite_existing, failed);
    if (failed) {
        *error = ceapi::error::kFileNotFound;
        return nullptr;
    }
    // RTLD_NOW makes a file with unresolved functions fail here and not in the middle of a call;
    // RTLD_LOCAL keeps its symbols from serving libraries opened later.
    void* handle = dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
    fs::remove(copy, failed); // the mapping stays; the name is not needed again
    if (!handle) {
        std::fprintf(stderr, "kinglet-device: %s is no device program: %s\n", hostFile.c_str(),
                     dlerror());
        *error = ceapi::error::kBadExeFormat;
        return nullptr;
    }
    *error = 0;
    return std::unique_ptr<DeviceImage>(new DeviceImage(handle));
}

DeviceImage::DeviceImage(void* handle) : m_handle(handle) {
    link_map* map = nullptr;
    if (dlinfo(m_handle, RTLD_DI_LINKMAP, &map) == 0 && map) {
        m_hostBase = map->l_addr;
        SpanSearch search{m_hostBase};
        dl_iterate_phdr(measure, &search);
        // Rounds up to whole pages of 0x1000: 0x2345 becomes 0x3000, and 0x3000 stays as it is.
        m_imageSize = static_cast<uint32_t>((search.span + 0xFFF) & ~uint64_t{0xFFF});
    }
    // An image that could not be measured still counts as one page.
    if (m_imageSize == 0)
        m_imageSize = 0x1000;
}

// Pointers obtained from symbol() must not be used after this.
DeviceImage::~DeviceImage() {
    dlclose(m_handle);
}

void* DeviceImage::symbol(const std::string& name) const {
    return dlsym(m_handle, name.c_str());
}

ceapi::ProgramEntry DeviceImage::programEntry() const {
    return reinterpret_cast<ceapi::ProgramEntry>(symbol(ceapi::kProgramEntryName));
}

ceapi::LibraryEntry DeviceImage::libraryEntry() const {
    return reinterpret_cast<ceapi::LibraryEntry>(symbol(ceapi::kLibraryEntryName));
}

} // namespace kinglet::device
