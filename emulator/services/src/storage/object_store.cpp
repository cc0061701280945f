#include "kinglet/emulator/services/storage/object_store.h"

#include "kinglet/emulator/services/name_pattern.h"
#include "kinglet/protocol/text.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>

namespace kinglet::emulator {
namespace fs = std::filesystem;

namespace {

// The wildcards * and ? are not in this set because search passes its patterns through normalize.
constexpr std::u16string_view kForbiddenInNames = u"<>:\"|";
constexpr uint32_t kFirstObjectId = 0xE0010000;

// Expects a path from normalize: the leading backslash is skipped unseen. "\a\b" gives {"a", "b"},
// and the root "\" gives no parts, so callers must not take back() of the result for the root.
std::vector<std::u16string> splitDevicePath(std::u16string_view canonical) {
    std::vector<std::u16string> parts;
    size_t start = 1;
    while (start < canonical.size()) {
        size_t end = canonical.find(u'\\', start);
        if (end == std::u16string_view::npos)
            end = canonical.size();
        parts.emplace_back(canonical.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// The root already ends in a backslash, so "\" and "a" give "\a", not "\\a".
std::u16string joinDevicePath(std::u16string_view folder, std::u16string_view name) {
    std::u16string path(folder);
    if (path != u"\\")
        path += u'\\';
    return path + std::u16string(name);
}

// A plain file or folder of the host; links are not followed, so nothing
// outside the store's folders can be reached through one.
bool isPlainEntry(const fs::path& path, bool& directory) {
    std::error_code error;
    auto status = fs::symlink_status(path, error);
    if (error)
        return false;
    directory = status.type() == fs::file_type::directory;
    return directory || status.type() == fs::file_type::regular;
}

} // namespace

// Counts 100 ns ticks from 1601 and splits them into a low and a high half. Unix time 0 gives
// 116444736000000000 ticks, 0x019DB1DED53E8000, so low is 0xD53E8000 and high 0x019DB1DE. Times
// before 1601 become 0.
ceapi::FileTime fileTimeFromUnix(int64_t seconds, int64_t nanoseconds) {
    constexpr int64_t kEpochDifference = 116444736000000000LL; // 1601 to 1970 in 100 ns
    int64_t ticks = seconds * 10000000LL + nanoseconds / 100 + kEpochDifference;
    if (ticks < 0)
        ticks = 0;
    return {static_cast<uint32_t>(ticks),
            static_cast<uint32_t>(static_cast<uint64_t>(ticks) >> 32)};
}

ObjectStore::ObjectStore(fs::path writableFolder, fs::path romFolder)
    : m_writable(std::move(writableFolder)), m_rom(std::move(romFolder)) {
    std::error_code ignored;
    fs::create_directories(m_writable, ignored);
}

// Returns the canonical form, or an empty string for a path that is refused; the root is "\",
// never empty. Both slashes separate, and empty parts and "." drop out: "/My Documents//./a.txt"
// becomes "\My Documents\a.txt". An empty input gives the root.
std::u16string ObjectStore::normalize(std::u16string_view devicePath) {
    std::u16string out = u"\\";
    size_t start = 0;
    while (start <= devicePath.size()) {
        size_t end = devicePath.find_first_of(u"\\/", start);
        if (end == std::u16string_view::npos)
            end = devicePath.size();
        auto part = devicePath.substr(start, end - start);
        start = end + 1;
        if (part.empty() || part == u".")
            continue;
        // Refused outright instead of resolved, so no canonical path can climb out of the store's
        // folders.
        if (part == u"..")
            return {};
        for (char16_t c : part) {
            if (c < 0x20 || kForbiddenInNames.find(c) != std::u16string_view::npos)
                return {};
        }
        if (out.size() > 1)
            out += u'\\';
        out += part;
    }
    return out;
}

// Walks down from base one part at a time, comparing each part with the names in the host folder,
// because the host's spelling may differ from the one asked for. On success spelled holds the path
// as the host spells it; on failure it may hold only the leading parts. An empty base, as with no
// ROM folder, finds nothing, and no parts at all finds base itself.
std::optional<fs::path> ObjectStore::lookup(const fs::path& base,
                                            const std::vector<std::u16string>& parts,
                                            std::u16string& spelled) const {
    fs::path current = base;
    spelled = u"\\";
    bool directory = false;
    if (base.empty() || !isPlainEntry(base, directory) || !directory)
        return std::nullopt;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (!directory)
            return std::nullopt; // a file in the middle of a path
        std::optional<fs::path> match;
        std::error_code error;
        for (fs::directory_iterator it(current, error), end; !error && it != end;
             it.increment(error)) {
            auto name = protocol::Utf8ToUtf16(it->path().filename().string());
            if (protocol::EqualsDeviceName(name, parts[i])) {
                match = it->path();
                spelled = joinDevicePath(spelled, name);
                break;
            }
        }
        // Tested at every level, so a link in the middle of a path ends the search just as one at
        // its end does. The call also sets directory for the next round.
        if (!match || !isPlainEntry(*match, directory))
            return std::nullopt;
        current = *match;
    }
    return current;
}

// Fills the find data from the host's file status. If lstat fails, data keeps its defaults and no
// object id is given out.
StoreEntry ObjectStore::describe(std::u16string devicePath, std::u16string name, fs::path hostPath,
                                 bool rom) const {
    StoreEntry entry;
    entry.devicePath = std::move(devicePath);
    entry.name = std::move(name);
    entry.hostPath = std::move(hostPath);
    entry.rom = rom;
    struct stat info {};
    if (::lstat(entry.hostPath.c_str(), &info) == 0) {
        entry.directory = S_ISDIR(info.st_mode);
        auto& data = entry.data;
        data.attributes = entry.directory ? ceapi::kFileAttributeDirectory : 0;
        if (rom)
            data.attributes |= kFileAttributeInRom | ceapi::kFileAttributeReadOnly;
        if (!rom && !(info.st_mode & S_IWUSR))
            data.attributes |= ceapi::kFileAttributeReadOnly;
        // Archive is set only when nothing else is: a writable plain file gets it, a folder or a
        // read-only file does not.
        if (data.attributes == 0)
            data.attributes = ceapi::kFileAttributeArchive;
        // The host keeps no creation time for every file system; the older of the
        // change and modification times stands in for it.
        const auto& created =
            info.st_ctim.tv_sec < info.st_mtim.tv_sec ? info.st_ctim : info.st_mtim;
        data.creationTime = fileTimeFromUnix(created.tv_sec, created.tv_nsec);
        data.lastAccessTime = fileTimeFromUnix(info.st_atim.tv_sec, info.st_atim.tv_nsec);
        data.lastWriteTime = fileTimeFromUnix(info.st_mtim.tv_sec, info.st_mtim.tv_nsec);
        if (!entry.directory) {
            auto size = static_cast<uint64_t>(info.st_size);
            data.sizeHigh = static_cast<uint32_t>(size >> 32);
            data.sizeLow = static_cast<uint32_t>(size);
        }
        data.objectId = objectId(entry.devicePath);
        // Longer names are cut to 259 units, which leaves the last place written, index 259, for
        // the terminating zero.
        size_t units = std::min<size_t>(entry.name.size(), 259);
        std::memcpy(data.fileName, entry.name.data(), units * 2);
        data.fileName[units] = 0;
    }
    return entry;
}

// The search order is the writable folder, the ROM folder, then the registered ROM files, and the
// first hit wins. The entry carries the host's spelling of the path, not the caller's.
std::optional<StoreEntry> ObjectStore::find(std::u16string_view devicePath) const {
    auto canonical = normalize(devicePath);
    if (canonical.empty())
        return std::nullopt;
    auto parts = splitDevicePath(canonical);
    for (bool rom : {false, true}) {
        std::u16string spelled;
        if (auto host = lookup(rom ? m_rom : m_writable, parts, spelled)) {
            // The root has no parts to take a last one from, so its name is empty.
            auto name = parts.empty() ? std::u16string() : splitDevicePath(spelled).back();
            return describe(spelled, std::move(name), *host, rom);
        }
    }
    return findRomFile(canonical);
}

std::optional<fs::path> ObjectStore::hostFileOf(std::u16string_view devicePath) const {
    auto entry = find(devicePath);
    if (!entry || entry->directory)
        return std::nullopt;
    return entry->hostPath;
}

// Joins both folders and the registered files into one listing in which a name appears from the
// writable side if it exists there. Each group is sorted by folded name on its own, writable
// entries first: with b and c writable and a and b in ROM the result is b, c, a. A missing folder
// gives an empty list, the same as an empty one.
std::vector<StoreEntry> ObjectStore::list(std::u16string_view folderPath) const {
    std::vector<StoreEntry> out;
    auto canonical = normalize(folderPath);
    if (canonical.empty())
        return out;
    auto parts = splitDevicePath(canonical);
    std::vector<std::u16string> seen;
    for (bool rom : {false, true}) {
        std::u16string spelled;
        auto host = lookup(rom ? m_rom : m_writable, parts, spelled);
        std::vector<StoreEntry> group;
        std::error_code error;
        for (fs::directory_iterator it(host ? *host : fs::path(), error), end;
             host && !error && it != end; it.increment(error)) {
            bool directory = false;
            if (!isPlainEntry(it->path(), directory))
                continue;
            auto name = protocol::Utf8ToUtf16(it->path().filename().string());
            if (std::any_of(seen.begin(), seen.end(),
                            [&](auto& s) { return protocol::EqualsDeviceName(s, name); })) {
                continue;
            }
            group.push_back(describe(joinDevicePath(canonical, name), name, it->path(), rom));
        }
        if (rom) {
            // Registered files give way to writable entries through seen and to ROM folder entries
            // through group, since seen does not yet hold the names of the current group.
            for (auto& entry : listRomFiles(canonical)) {
                auto same = [&](const auto& name) {
                    return protocol::EqualsDeviceName(name, entry.name);
                };
                if (std::none_of(seen.begin(), seen.end(), same) &&
                    std::none_of(group.begin(), group.end(),
                                 [&](auto& g) { return same(g.name); })) {
                    group.push_back(std::move(entry));
                }
            }
        }
        std::sort(group.begin(), group.end(), [](const auto& a, const auto& b) {
            return protocol::FoldDeviceName(a.name) < protocol::FoldDeviceName(b.name);
        });
        for (auto& entry : group) {
            seen.push_back(entry.name);
            out.push_back(std::move(entry));
        }
    }
    return out;
}

// Splits the pattern at its last backslash and matches only the last part as a wildcard:
// "\a\*.txt" searches the folder "\a" for "*.txt", and "\*" searches the root. Wildcards in the
// folder part are compared as plain names.
ObjectStore::SearchResult ObjectStore::search(std::u16string_view pattern, int searchOp) const {
    SearchResult result;
    if (searchOp == ceapi::kFindDevices)
        return searchDevices(pattern);
    auto canonical = normalize(pattern);
    if (canonical.empty() || canonical == u"\\") {
        result.error = 3;
        return result;
    }
    size_t slash = canonical.rfind(u'\\');
    std::u16string folder = slash == 0 ? u"\\" : canonical.substr(0, slash);
    std::u16string wildcard = canonical.substr(slash + 1);
    // Looked up apart from list, which cannot tell a missing folder (error 3) from one without
    // matches (error 18).
    auto folderEntry = find(folder);
    if (!folderEntry || !folderEntry->directory) {
        result.error = 3;
        return result;
    }
    for (const auto& entry : list(folder)) {
        if (searchOp == ceapi::kFindDirectoriesOnly && !entry.directory)
            continue;
        if (matchesWildcard(wildcard, entry.name))
            result.matches.push_back(entry.data);
    }
    if (result.matches.empty())
        result.error = 18;
    return result;
}

ObjectStore::SearchResult ObjectStore::searchDevices(std::u16string_view pattern) const {
    // Device names carry a colon, so the pattern is not a store path: only its
    // last part counts.
    SearchResult result;
    size_t slash = pattern.find_last_of(u"\\/");
    auto wildcard = slash == std::u16string_view::npos ? pattern : pattern.substr(slash + 1);
    // Without a provider the loop runs over an empty list, and the search ends with error 18.
    for (const auto& device : m_deviceNames ? m_deviceNames() : std::vector<std::u16string>{}) {
        if (!matchesWildcard(wildcard, device))
            continue;
        ceapi::FindData data{};
        data.attributes = ceapi::kFileAttributeNormal;
        // data starts zeroed, so the name is terminated even when it is cut to 259 units.
        size_t units = std::min<size_t>(device.size(), 259);
        std::memcpy(data.fileName, device.data(), units * 2);
        result.matches.push_back(data);
    }
    if (result.matches.empty())
        result.error = 18;
    return result;
}

// Finds the host file that a write to devicePath should go to and sets hostPath only when it
// returns 0. It does not create the file, but it may create the folders leading to it. A writable
// file wins over a ROM file of the same name, so error 5 for ROM comes up only when no writable
// one hides it.
uint32_t ObjectStore::hostPathForWrite(std::u16string_view devicePath, bool mustExist,
                                       fs::path& hostPath) const {
    auto canonical = normalize(devicePath);
    if (canonical.empty() || canonical == u"\\")
        return 3;
    auto existing = find(canonical);
    if (existing) {
        if (existing->rom)
            return 5;
        if (existing->directory)
            return 5;
        hostPath = existing->hostPath;
        return 0;
    }
    if (mustExist)
        return 2;
    size_t slash = canonical.rfind(u'\\');
    std::u16string folder = slash == 0 ? u"\\" : canonical.substr(0, slash);
    auto parent = find(folder);
    if (!parent || !parent->directory)
        return 3;
    // A ROM folder gets its writable twin so new files can live beside ROM ones.
    fs::path hostFolder = m_writable;
    std::vector<std::u16string> done;
    // Follows the parent's path down the writable folder, keeping the host's spelling where a
    // folder exists and creating it where none does. For "\Windows\Fonts" with only "\Windows"
    // writable, the first round finds the twin and the second creates Fonts inside it.
    for (const auto& part : splitDevicePath(parent->devicePath)) {
        done.push_back(part);
        std::u16string spelled;
        if (auto twin = lookup(m_writable, done, spelled)) {
            hostFolder = *twin;
            continue;
        }
        hostFolder /= protocol::Utf16ToUtf8(part);
        std::error_code error;
        // create_directory also returns false, without an error, for a folder that is already
        // there; only a real error stops the walk.
        if (!fs::create_directory(hostFolder, error) && error)
            return 5;
    }
    hostPath = hostFolder / protocol::Utf16ToUtf8(canonical.substr(slash + 1));
    return 0;
}

uint32_t ObjectStore::createDirectory(std::u16string_view devicePath) {
    auto canonical = normalize(devicePath);
    if (canonical.empty() || canonical == u"\\")
        return 3;
    // Asked before hostPathForWrite, which would answer an existing folder with 5 instead of 183.
    if (find(canonical))
        return 183;
    fs::path hostPath;
    if (uint32_t error = hostPathForWrite(canonical, false, hostPath))
        return error;
    std::error_code error;
    return fs::create_directory(hostPath, error) ? 0 : 5;
}

uint32_t ObjectStore::openAlways(std::u16string_view devicePath) {
    const auto canonical = normalize(devicePath);
    if (canonical.empty())
        return 0;
    if (!find(canonical)) {
        for (size_t slash = canonical.find(u'\\', 1); slash != std::u16string::npos;
             slash = canonical.find(u'\\', slash + 1)) {
            const auto folder = canonical.substr(0, slash);
            if (!find(folder) && createDirectory(folder) != 0)
                return 0;
        }
        fs::path hostPath;
        if (hostPathForWrite(canonical, false, hostPath) != 0 ||
            !std::ofstream(hostPath, std::ios::binary | std::ios::app))
            return 0;
    }
    const auto entry = find(canonical);
    return entry ? objectId(entry->devicePath) : 0;
}

// Removes only from the writable folder. If the file hid a ROM file of the same name, that one is
// found again afterwards.
uint32_t ObjectStore::removeFile(std::u16string_view devicePath) {
    auto entry = find(devicePath);
    if (!entry)
        return 2;
    if (entry->rom || entry->directory)
        return 5;
    std::error_code error;
    return fs::remove(entry->hostPath, error) ? 0 : 5;
}

// Gives a path the same id on every call, whatever spelling folds to the same key. Ids count up
// from kFirstObjectId: the first path gets 0xE0010000, the second 0xE0010001. m_idMutex guards
// both maps, which must change together.
uint32_t ObjectStore::objectId(std::u16string_view canonicalPath) const {
    auto key = protocol::FoldDeviceName(canonicalPath);
    std::lock_guard lock(m_idMutex);
    auto [it, added] = m_idsByPath.try_emplace(key, 0);
    if (added) {
        // The count of known paths serves as the next number, so entries must not be erased from
        // m_pathsById: a smaller count would give out an id that is still in use.
        it->second = kFirstObjectId + static_cast<uint32_t>(m_pathsById.size());
        m_pathsById[it->second] = std::u16string(canonicalPath);
    }
    return it->second;
}

std::optional<std::u16string> ObjectStore::pathForObjectId(uint32_t id) const {
    std::lock_guard lock(m_idMutex);
    auto it = m_pathsById.find(id);
    if (it == m_pathsById.end())
        return std::nullopt;
    return it->second;
}

// Stores the file under its folded path and keeps the given spelling beside it for display. Adding
// the same path again replaces the host file; a refused path or the root is ignored.
void ObjectStore::addRomFile(std::u16string_view devicePath, fs::path hostFile) {
    auto canonical = normalize(devicePath);
    if (canonical.empty() || canonical == u"\\")
        return;
    m_romFiles[protocol::FoldDeviceName(canonical)] = {canonical, std::move(hostFile)};
}

// Takes a canonical path and looks for the file itself first, then for a folder implied by the
// paths of registered files.
std::optional<StoreEntry> ObjectStore::findRomFile(const std::u16string& canonical) const {
    auto key = protocol::FoldDeviceName(canonical);
    if (auto it = m_romFiles.find(key); it != m_romFiles.end()) {
        return describe(it->second.first, splitDevicePath(it->second.first).back(),
                        it->second.second, true);
    }
    // A folder that only holds such files: described by the first file in it.
    auto prefix = key == u"\\" ? key : key + u"\\";
    for (const auto& [path, file] : m_romFiles) {
        if (path.compare(0, prefix.size(), prefix) != 0)
            continue;
        // Cuts the folder's spelling out of the file's path, which relies on folding keeping the
        // length of a path.
        auto spelled = file.first.substr(0, canonical.size());
        auto entry =
            describe(spelled, splitDevicePath(spelled).back(), file.second.parent_path(), true);
        // The host folder beside the file only lends its times; the attributes and size are set
        // here to those of a ROM folder.
        entry.directory = true;
        entry.data.attributes = ceapi::kFileAttributeDirectory | kFileAttributeInRom;
        entry.data.sizeLow = entry.data.sizeHigh = 0;
        return entry;
    }
    return std::nullopt;
}

// Derives the direct children of a folder from the full paths. For "\Windows", the file
// "\Windows\Fonts\a.ttf" leaves "Fonts\a.ttf", so the child is "Fonts", and findRomFile describes
// it as a folder. Several files below one subfolder yield a single entry.
std::vector<StoreEntry> ObjectStore::listRomFiles(const std::u16string& canonicalFolder) const {
    std::vector<StoreEntry> out;
    auto prefix = protocol::FoldDeviceName(canonicalFolder);
    if (prefix != u"\\")
        prefix += u"\\";
    std::vector<std::u16string> seen;
    for (const auto& [path, file] : m_romFiles) {
        if (path.compare(0, prefix.size(), prefix) != 0)
            continue;
        auto rest = file.first.substr(prefix.size());
        auto name = rest.substr(0, rest.find(u'\\'));
        if (std::any_of(seen.begin(), seen.end(),
                        [&](auto& s) { return protocol::EqualsDeviceName(s, name); }))
            continue;
        seen.push_back(name);
        if (auto entry = findRomFile(joinDevicePath(canonicalFolder, name)))
            out.push_back(std::move(*entry));
    }
    return out;
}

void ObjectStore::setDeviceNames(std::function<std::vector<std::u16string>()> provider) {
    m_deviceNames = std::move(provider);
}

} // namespace kinglet::emulator
