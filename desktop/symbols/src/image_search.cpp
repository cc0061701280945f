/*
 * Finds a file on disk from its name and a semicolon-separated list of folders. A name holding a
 * forward slash is taken as a path and tested alone, without the list. A bare name is tried in
 * each folder in list order, first as spelled and then by a scan that ignores case, and the first
 * regular file wins. Failures of the file system count as not found.
 */
#include "kinglet/symbols/image_search.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace kinglet::symbols {

namespace fs = std::filesystem;

// Empty pieces are dropped, so "a;;b;" gives "a" and "b", and an empty path gives no folders.
std::vector<std::string> splitSearchPath(std::string_view searchPath) {
    std::vector<std::string> folders;
    while (!searchPath.empty()) {
        auto end = searchPath.find(';');
        auto piece = searchPath.substr(0, end);
        if (!piece.empty())
            folders.emplace_back(piece);
        if (end == std::string_view::npos)
            break;
        searchPath.remove_prefix(end + 1);
    }
    return folders;
}

namespace {

bool equalIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               // The lambda takes unsigned char because std::tolower is undefined for negative
               // values, which a plain char above 0x7F can become.
               return std::tolower(x) == std::tolower(y);
           });
}

std::optional<std::string> findInFolder(const fs::path& folder, std::string_view fileName) {
    std::error_code error;
    fs::path exact = folder / fs::path(std::string(fileName));
    if (fs::is_regular_file(exact, error))
        return exact.string();
    // A folder that cannot be read yields the end iterator, so it simply has no match.
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        if (equalIgnoringCase(entry->path().filename().string(), fileName) &&
            entry->is_regular_file(error))
            return entry->path().string();
    }
    return std::nullopt;
}

} // namespace

std::optional<std::string> findExecutableImage(std::string_view fileName,
                                               std::string_view searchPath) {
    if (fileName.empty())
        return std::nullopt;
    std::error_code error;
    if (fileName.find('/') != std::string_view::npos) {
        fs::path path{std::string(fileName)};
        if (fs::is_regular_file(path, error))
            return fs::absolute(path, error).string();
        return std::nullopt;
    }
    for (const auto& folder : splitSearchPath(searchPath)) {
        if (auto found = findInFolder(folder, fileName))
            return fs::absolute(*found, error).string();
    }
    return std::nullopt;
}

} // namespace kinglet::symbols
