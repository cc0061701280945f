/*
 * Maps source files read-only into memory and keeps them by the path they were opened under.
 * Locate looks through the files already kept, under the path itself and then its mapped forms,
 * before it opens anything in that same order. A mapped file already kept therefore wins over an
 * unopened one at the path itself. Results carry a bare pointer, valid only while the cache holds
 * the file.
 */
#include "kinglet/symbols/source_file_cache.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kinglet::symbols {

std::unique_ptr<MappedSourceFile> MappedSourceFile::Open(const std::string& path) {
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        return nullptr;
    }
    struct stat facts {};
    // Opening a directory for reading succeeds, so the type has to be checked on the descriptor.
    if (::fstat(descriptor, &facts) != 0 || !S_ISREG(facts.st_mode)) {
        ::close(descriptor);
        return nullptr;
    }
    const auto size = static_cast<std::size_t>(facts.st_size);
    // mmap rejects a length of 0, so an empty file must be handled before that call to count as
    // found.
    if (size == 0) {
        // An empty file maps to nothing; its view is empty.
        return std::unique_ptr<MappedSourceFile>(new MappedSourceFile(descriptor, nullptr, 0));
    }
    void* view = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, descriptor, 0);
    if (view == MAP_FAILED) {
        ::close(descriptor);
        return nullptr;
    }
    return std::unique_ptr<MappedSourceFile>(
        new MappedSourceFile(descriptor, static_cast<const char*>(view), size));
}

MappedSourceFile::~MappedSourceFile() {
    // m_data is null for an empty file, which has a descriptor to close but no mapping to release.
    if (m_data) {
        ::munmap(const_cast<char*>(m_data), m_size);
    }
    ::close(m_descriptor);
}

LocatedSource SourceFileCache::Locate(const std::string& path, const SourcePathMappings& mappings) {
    if (LocatedSource cached = Cached(path); cached.file) {
        return cached;
    }
    for (const auto& [original, mapped] : mappings) {
        if (auto candidate = MappedSourcePath(path, original, mapped)) {
            if (LocatedSource cached = Cached(*candidate); cached.file) {
                return cached;
            }
        }
    }
    if (LocatedSource opened = OpenAndKeep(path); opened.file) {
        return opened;
    }
    for (const auto& [original, mapped] : mappings) {
        if (auto candidate = MappedSourcePath(path, original, mapped)) {
            if (LocatedSource opened = OpenAndKeep(*candidate); opened.file) {
                return opened;
            }
        }
    }
    // A failure is not remembered, so the next request tries the disk again.
    return {};
}

LocatedSource SourceFileCache::Cached(const std::string& path) const {
    const auto found = m_files.find(path);
    if (found == m_files.end()) {
        return {};
    }
    return {path, found->second.get()};
}

LocatedSource SourceFileCache::OpenAndKeep(const std::string& path) {
    auto file = MappedSourceFile::Open(path);
    if (!file) {
        return {};
    }
    const MappedSourceFile* kept = file.get();
    // emplace keeps the old entry when the path is already a key and would destroy the new file,
    // leaving kept dangling. Locate avoids this by calling Cached for a path before opening it.
    m_files.emplace(path, std::move(file));
    return {path, kept};
}

} // namespace kinglet::symbols
