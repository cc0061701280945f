#pragma once
// The device's object store: device paths ("\", "\windows\toolhelp.dll") over
// a host folder in the device's state folder, with the profile's read-only
// ROM files beneath it. Names compare without regard to case; a name in the
// writable store hides a ROM file of the same path. Paths that would leave the
// store ("..", host links) are refused, and ROM files cannot be changed.

#include "ceapi/files.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kinglet::emulator {

inline constexpr uint32_t kFileAttributeInRom = 0x40;

struct StoreEntry {
    std::u16string devicePath; // canonical, e.g. u"\\windows\\toolhelp.dll"
    std::u16string name;       // last component as stored ("" for the root)
    std::filesystem::path hostPath;
    bool directory = false;
    bool rom = false;
    ceapi::FindData data{}; // attributes, times, size, identifier and name
};

class ObjectStore {
public:
    // writableFolder: the RAM store (created when missing); romFolder may be empty.
    ObjectStore(std::filesystem::path writableFolder, std::filesystem::path romFolder);

    // The canonical form of a device path: "\"-rooted, single separators, no
    // "." parts. Empty when the path is refused ("..", a drive or device form,
    // a name with characters the store does not keep).
    static std::u16string normalize(std::u16string_view devicePath);

    // The entry a path names, with the store's spelling of every component.
    std::optional<StoreEntry> find(std::u16string_view devicePath) const;
    // The host file a device path names (no folders): what device programs open.
    std::optional<std::filesystem::path> hostFileOf(std::u16string_view devicePath) const;
    // Entries of a folder, RAM before ROM and each group by name.
    std::vector<StoreEntry> list(std::u16string_view folderPath) const;

    // The search of FindFirstFileEx: the pattern's folder part must exist;
    // its last part is a wildcard. kFindDirectoriesOnly keeps folders;
    // kFindDevices returns the active device names instead of files.
    // Result: the matches, or the error code (2 no match, 3 no folder).
    struct SearchResult {
        std::vector<ceapi::FindData> matches;
        uint32_t error = 0;
    };
    SearchResult search(std::u16string_view pattern, int searchOp) const;

    // File operations; each returns 0 or the platform error code.
    // Where a new RAM file lives for a path: its parent must exist. For an
    // existing ROM file, writing gives 5 (access denied).
    uint32_t hostPathForWrite(std::u16string_view devicePath, bool mustExist,
                              std::filesystem::path& hostPath) const;
    uint32_t createDirectory(std::u16string_view devicePath);
    uint32_t removeFile(std::u16string_view devicePath);
    // Opens a path as a program opens a file it keeps open ("open always"):
    // an existing file or folder as it is, else a new empty RAM file with the
    // folders above it. Its identifier, or 0 when the store refuses the path.
    uint32_t openAlways(std::u16string_view devicePath);

    // Object-store identifiers: one per path for the life of the store.
    uint32_t objectId(std::u16string_view canonicalPath) const;
    std::optional<std::u16string> pathForObjectId(uint32_t objectId) const;

    // A ROM file that is a copy of a host file elsewhere (the profile's images):
    // it appears at its device path, read-only, with the folders above it.
    void addRomFile(std::u16string_view devicePath, std::filesystem::path hostFile);

    // Device names (such as "COM1:", "PWR1:") for the device search.
    void setDeviceNames(std::function<std::vector<std::u16string>()> provider);

    const std::filesystem::path& writableFolder() const { return m_writable; }

private:
    std::optional<std::filesystem::path> lookup(const std::filesystem::path& base,
                                                const std::vector<std::u16string>& parts,
                                                std::u16string& spelled) const;
    SearchResult searchDevices(std::u16string_view pattern) const;
    StoreEntry describe(std::u16string devicePath, std::u16string name,
                        std::filesystem::path hostPath, bool rom) const;

    std::optional<StoreEntry> findRomFile(const std::u16string& canonical) const;
    std::vector<StoreEntry> listRomFiles(const std::u16string& canonicalFolder) const;

    std::filesystem::path m_writable;
    // Copies of host files by folded device path, with the device spelling.
    std::map<std::u16string, std::pair<std::u16string, std::filesystem::path>> m_romFiles;
    std::filesystem::path m_rom;
    std::function<std::vector<std::u16string>()> m_deviceNames;
    mutable std::mutex m_idMutex;
    mutable std::map<std::u16string, uint32_t> m_idsByPath;
    mutable std::map<uint32_t, std::u16string> m_pathsById;
};

// Host time as the platform's 64-bit file time.
ceapi::FileTime fileTimeFromUnix(int64_t seconds, int64_t nanoseconds);

} // namespace kinglet::emulator
