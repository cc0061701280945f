#pragma once
// A folder of this process in the temporary folder, <temp>/<prefix>XXXXXX.
// It holds a lock file (".owner") locked for the life of the owning process,
// so that a folder left by a killed or crashed owner is recognised as stale
// and removed by the next owner of the same prefix when it starts.

#include <filesystem>
#include <string>

namespace kinglet::host {

class OwnedTempFolder {
public:
    OwnedTempFolder() = default;
    // Removes stale folders of the prefix, then makes a new one; throws
    // std::filesystem::filesystem_error when it cannot be made.
    explicit OwnedTempFolder(const std::string& prefix);
    ~OwnedTempFolder();
    OwnedTempFolder(OwnedTempFolder&& other) noexcept;
    OwnedTempFolder& operator=(OwnedTempFolder&& other) noexcept;
    OwnedTempFolder(const OwnedTempFolder&) = delete;
    OwnedTempFolder& operator=(const OwnedTempFolder&) = delete;

    const std::filesystem::path& Path() const { return m_path; }
    bool Empty() const { return m_path.empty(); }
    // Removes the folder and everything in it now.
    void Remove();

private:
    std::filesystem::path m_path;
    int m_lock = -1;
};

// Removes <temp>/<prefix>* folders whose owner has ended (their lock file is
// present and no longer locked). Folders without a lock file are left alone.
// Returns how many were removed.
size_t RemoveStaleTempFolders(const std::string& prefix);

} // namespace kinglet::host
