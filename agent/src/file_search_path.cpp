/*
 * Builds the paths for the file search and turns a request's flags into the platform's search
 * mode.
 */
#include "file_search_path.h"

#include "ceapi/files.h"
#include "kinglet/protocol/memory_records.h"

namespace kinglet::agent {

std::optional<std::u16string> JoinSearchPath(std::u16string_view folder, std::u16string_view name) {
    std::u16string path(folder);
    if (folder != u"\\") {
        path += u'\\';
    }
    path += name;
    // The added 1 is the NUL: 259 units fit, 260 are refused.
    if (path.size() + 1 > kSearchPathUnits) {
        return std::nullopt;
    }
    return path;
}

int FindSearchMode(uint32_t flags) {
    if (flags & protocol::kFindNames) {
        return ceapi::kFindNameMatch;
    }
    // Tested before device names, so flags 4 and 8 together search for folders.
    if (flags & protocol::kFindFolders) {
        return ceapi::kFindDirectoriesOnly;
    }
    if (flags & protocol::kFindDeviceNames) {
        return ceapi::kFindDevices;
    }
    return ceapi::kFindNameMatch;
}

} // namespace kinglet::agent
