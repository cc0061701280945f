// The desktop's private profile file: a Windows profile text file ("[Section]"
// lines, then "key=value" lines), kept in UTF-8. Every read sees the file as it
// is on disk (or, during an update, as the update has it); every write, or
// every update as a whole, replaces the file through an unnamed temporary file
// that gets its name only just before the rename, so an interrupted save never
// leaves a truncated or mixed profile, nor a temporary file.
#pragma once

#include "kinglet/profile/profile_store.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace kinglet::shell {

class ProfileText;

class PrivateProfileFile final : public ProfileStore {
public:
    explicit PrivateProfileFile(std::filesystem::path path);
    ~PrivateProfileFile() override;

    const std::filesystem::path& Path() const { return m_path; }

    bool WriteString(std::string_view section, std::string_view key,
                     std::string_view text) override;
    bool WriteInteger(std::string_view section, std::string_view key, int32_t value) override;
    bool WriteBinary(std::string_view section, std::string_view key, const uint8_t* bytes,
                     size_t count) override;
    std::string GetString(std::string_view section, std::string_view key,
                          std::string_view defaultText) override;
    int32_t GetInteger(std::string_view section, std::string_view key,
                       int32_t defaultValue) override;
    bool GetBinary(std::string_view section, std::string_view key,
                   std::vector<uint8_t>& bytes) override;
    void BeginUpdate() override;
    bool EndUpdate() override;

private:
    bool Store(std::string_view section, std::string_view key, std::string_view value);
    std::optional<std::string> Load(std::string_view section, std::string_view key,
                                    size_t maxCharacters = std::string::npos) const;

    std::filesystem::path m_path;
    std::unique_ptr<ProfileText> m_update; // the file as the open update has it
};

// The profile beside a program: its file name with the extension replaced by
// "ini", or ".ini" appended when the name has none (kingletpc -> kingletpc.ini).
std::filesystem::path ProfilePathBeside(const std::filesystem::path& programPath);

// The user's configuration folder for Kinglet: $XDG_CONFIG_HOME/kinglet, else
// $HOME/.config/kinglet; empty when neither variable is set.
std::filesystem::path UserConfigFolder();

// True when a file can be created in the folder (tried, not guessed from the
// permission bits).
bool IsWritableFolder(const std::filesystem::path& folder);

// Where the program keeps its profile: beside the program when that folder is
// writable, else the same file name in the user's configuration folder (which
// is created), so an installed program still keeps its settings. Falls back to
// the path beside the program when there is no configuration folder either.
std::filesystem::path ChooseProfilePath(
    const std::filesystem::path& programPath, const std::filesystem::path& configFolder,
    const std::function<bool(const std::filesystem::path&)>& isWritable = IsWritableFolder);

// The profile of the running program: ChooseProfilePath for its own file
// (kingletpc -> kingletpc.ini) and the user's configuration folder.
std::filesystem::path RunningProgramProfilePath();

} // namespace kinglet::shell
