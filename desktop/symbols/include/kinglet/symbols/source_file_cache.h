// The source files a window has opened: each kept open, mapped read-only and
// viewed whole until the cache goes away.
#pragma once

#include "kinglet/symbols/source_path_mapping.h"

#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace kinglet::symbols {

// One open source file and a read-only view of all its bytes.
class MappedSourceFile {
public:
    // Opens an existing file for reading; null when it does not open or map.
    static std::unique_ptr<MappedSourceFile> Open(const std::string& path);
    ~MappedSourceFile();
    MappedSourceFile(const MappedSourceFile&) = delete;
    MappedSourceFile& operator=(const MappedSourceFile&) = delete;

    std::string_view Bytes() const { return {m_data, m_size}; }

private:
    MappedSourceFile(int descriptor, const char* data, std::size_t size)
        : m_descriptor(descriptor), m_data(data), m_size(size) {}

    int m_descriptor;
    const char* m_data;
    std::size_t m_size;
};

// Where a recorded source path was found: the path actually opened and the
// cached file (its identity tells one file's text from another's). Paths are UTF-8.
struct LocatedSource {
    std::string path;
    const MappedSourceFile* file = nullptr;
};

class SourceFileCache {
public:
    // Locates the file recorded as `path`: the cache under the path itself,
    // then under each applicable mapping's candidate; then the path opened on
    // the PC, then each applicable candidate in mapping order. What opens
    // enters the cache under the path it was opened by; a failure caches
    // nothing. file is null when nothing was found.
    LocatedSource Locate(const std::string& path, const SourcePathMappings& mappings);

    std::size_t FileCount() const { return m_files.size(); }

private:
    LocatedSource Cached(const std::string& path) const;
    LocatedSource OpenAndKeep(const std::string& path);

    // Ordered by case-sensitive comparison of bytes.
    std::map<std::string, std::unique_ptr<MappedSourceFile>> m_files;
};

} // namespace kinglet::symbols
