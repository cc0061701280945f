/*
 * Loads the PC registry from its text file and saves it back. Loading reads the bytes, decodes
 * them to UTF-8 and applies the lines to an empty registry; saving writes the whole registry as
 * text and replaces the file in one step.
 */
#include "kinglet/devtools/pc_registry_file.h"

#include "kinglet/profile/atomic_file.h"
#include "kinglet/profile/profile_file.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace kinglet::devtools {
namespace fs = std::filesystem;

fs::path PcRegistryPath() {
    const fs::path folder = shell::UserConfigFolder();
    return folder.empty() ? fs::path() : folder / kPcRegistryFileName;
}

std::optional<std::string> ReadRegistryFile(const fs::path& path, std::string& error) {
    std::error_code status;
    // A folder can open as a stream on Linux and fail only when read, so it is turned away first.
    if (fs::exists(path, status) && !fs::is_regular_file(path, status)) {
        error = path.string() + " is not a file";
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read " + path.string() + ": " + std::strerror(errno);
        return std::nullopt;
    }
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (in.bad()) {
        error = "cannot read " + path.string();
        return std::nullopt;
    }
    return DecodeRegistryFile(bytes.str());
}

std::optional<LoadedPcRegistry> LoadPcRegistry(const fs::path& path, std::string& error) {
    LoadedPcRegistry loaded;
    std::error_code status;
    // Only a file known to be absent counts as an empty registry; when the check itself fails, the
    // read goes ahead and reports the reason.
    if (!fs::exists(path, status) && !status) {
        return loaded;
    }
    const auto text = ReadRegistryFile(path, error);
    if (!text) {
        return std::nullopt;
    }
    // Bad lines do not fail the load; they are handed back beside the registry built from the
    // rest.
    loaded.errors = ApplyRegistryText(*text, loaded.registry);
    return loaded;
}

bool SavePcRegistry(const fs::path& path, const PcRegistry& registry, std::string& error) {
    std::error_code status;
    if (path.has_parent_path()) {
        fs::create_directories(path.parent_path(), status);
    }
    if (!shell::ReplaceFileAtomically(path, WriteRegistryText(registry))) {
        error = "cannot write " + path.string() + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

} // namespace kinglet::devtools
