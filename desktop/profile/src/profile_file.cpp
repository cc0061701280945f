/*
 * Keeps settings in a profile text file without a cache: outside an update, a read parses the file
 * afresh and a write parses it, sets one value and replaces the whole file. BeginUpdate loads a
 * copy into m_update, which then serves reads and writes alike until EndUpdate writes it out. The
 * typed methods convert to and from text and go through Store and Load. The free functions at the
 * end choose where the file lives.
 */
#include "kinglet/profile/profile_file.h"

#include "kinglet/profile/atomic_file.h"
#include "kinglet/profile/profile_binary.h"
#include "kinglet/protocol/text.h"
#include "profile_lines.h"

#include <charconv>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <limits>
#include <signal.h>
#include <sstream>
#include <unistd.h>

namespace kinglet::shell {
namespace fs = std::filesystem;
namespace {

ProfileText ReadProfile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened counts as an empty profile, so reads give their defaults and
    // the first write creates it.
    if (!in)
        return ProfileText::Parse("");
    std::ostringstream text;
    text << in.rdbuf();
    return ProfileText::Parse(text.str());
}

// The file holds well-formed UTF-8 only: malformed text is stored and read
// with U+FFFD in place of what could not be decoded.
bool IsStorable(const std::string& section, const std::string& key, const std::string& value) {
    return ProfileText::IsStorableName(section) && ProfileText::IsStorableName(key) &&
           ProfileText::IsStorableValue(value);
}

// A leading optional minus sign and decimal digits, saturated to 32 bits.
std::optional<int32_t> ParseInteger(std::string_view text) {
    // Parsed in 64 bits so that moderate overflow is still seen as a number. "12abc" gives 12,
    // while "+5", " 5" and empty text give nothing.
    int64_t value = 0;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    const auto [end, error] = std::from_chars(first, last, value);
    if (end == first)
        return std::nullopt;
    // When even 64 bits overflow, from_chars leaves value untouched, so the sign is taken from the
    // text. "3000000000" becomes 2147483647 by the second test.
    if (error == std::errc::result_out_of_range || value > std::numeric_limits<int32_t>::max())
        return (text.front() == '-') ? std::numeric_limits<int32_t>::min()
                                     : std::numeric_limits<int32_t>::max();
    if (value < std::numeric_limits<int32_t>::min())
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

} // namespace

PrivateProfileFile::PrivateProfileFile(fs::path path) : m_path(std::move(path)) {
    // Must use m_path, as the parameter has been moved from.
    RemoveStaleTemporaries(m_path);
}

// Defined here because the header only declares ProfileText, and unique_ptr needs the complete
// type to delete it. An update still open at this point is dropped unwritten.
PrivateProfileFile::~PrivateProfileFile() = default;

bool PrivateProfileFile::Store(std::string_view section, std::string_view key,
                               std::string_view value) {
    const std::string section8 = protocol::ValidUtf8(section);
    const std::string key8 = protocol::ValidUtf8(key);
    const std::string value8 = protocol::ValidUtf8(value);
    // Checked before either branch, so a refused value changes neither the open update nor the
    // file.
    if (!IsStorable(section8, key8, value8))
        return false;
    // During an update, true means only that the value was gathered; a disk failure shows up in
    // the result of EndUpdate.
    if (m_update) {
        m_update->Set(section8, key8, value8);
        return true;
    }
    ProfileText profile = ReadProfile(m_path);
    profile.Set(section8, key8, value8);
    return ReplaceFileAtomically(m_path, profile.Serialize());
}

std::optional<std::string> PrivateProfileFile::Load(std::string_view section, std::string_view key,
                                                    size_t maxCharacters) const {
    // Names get the same repair as in Store, so a malformed name still finds the value that was
    // stored under it.
    const std::string section8 = protocol::ValidUtf8(section);
    const std::string key8 = protocol::ValidUtf8(key);
    const auto value =
        m_update ? m_update->Get(section8, key8) : ReadProfile(m_path).Get(section8, key8);
    if (!value)
        return std::nullopt;
    return protocol::ValidUtf8(*value, maxCharacters);
}

void PrivateProfileFile::BeginUpdate() {
    // Updates do not nest: a second BeginUpdate keeps the open copy, and the first EndUpdate
    // writes it and closes the update.
    if (!m_update)
        m_update = std::make_unique<ProfileText>(ReadProfile(m_path));
}

bool PrivateProfileFile::EndUpdate() {
    if (!m_update)
        return true;
    const std::string text = m_update->Serialize();
    // Closed before the write, so if that fails the gathered values are gone and later reads see
    // the file on disk again.
    m_update.reset();
    return ReplaceFileAtomically(m_path, text);
}

bool PrivateProfileFile::WriteString(std::string_view section, std::string_view key,
                                     std::string_view text) {
    return Store(section, key, text);
}

bool PrivateProfileFile::WriteInteger(std::string_view section, std::string_view key,
                                      int32_t value) {
    return Store(section, key, std::to_string(value));
}

bool PrivateProfileFile::WriteBinary(std::string_view section, std::string_view key,
                                     const uint8_t* bytes, size_t count) {
    return Store(section, key, EncodeProfileBinary(bytes, count));
}

std::string PrivateProfileFile::GetString(std::string_view section, std::string_view key,
                                          std::string_view defaultText) {
    if (auto text = Load(section, key, kMaxStringLength))
        return std::move(*text);
    // The default is repaired and cut to the same limit as a stored text.
    return protocol::ValidUtf8(defaultText, kMaxStringLength);
}

int32_t PrivateProfileFile::GetInteger(std::string_view section, std::string_view key,
                                       int32_t defaultValue) {
    const auto text = Load(section, key);
    if (!text)
        return defaultValue;
    // Text that does not start with a number counts as absent.
    return ParseInteger(*text).value_or(defaultValue);
}

bool PrivateProfileFile::GetBinary(std::string_view section, std::string_view key,
                                   std::vector<uint8_t>& bytes) {
    bytes.clear();
    // Read without a length limit, since cutting the text would lose the check byte at its end.
    const auto text = Load(section, key);
    if (!text)
        return false;
    auto decoded = DecodeProfileBinary(*text);
    if (!decoded)
        return false;
    bytes = std::move(*decoded);
    return true;
}

fs::path ProfilePathBeside(const fs::path& programPath) {
    fs::path path = programPath;
    path.replace_extension(".ini");
    return path;
}

fs::path UserConfigFolder() {
    // A variable that is set but empty is treated as unset.
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config)
        return fs::path(config) / "kinglet";
    if (const char* home = std::getenv("HOME"); home && *home)
        return fs::path(home) / ".config" / "kinglet";
    return {};
}

bool IsWritableFolder(const fs::path& folder) {
    // mkstemp writes the chosen name into this string, which is then used to remove the file. An
    // empty folder makes the probe run in the current directory.
    std::string probe = (folder / ".kinglet-probe.XXXXXX").string();
    const int fd = ::mkstemp(probe.data());
    if (fd < 0)
        return false;
    ::close(fd);
    ::unlink(probe.c_str());
    return true;
}

fs::path ChooseProfilePath(const fs::path& programPath, const fs::path& configFolder,
                           const std::function<bool(const fs::path&)>& isWritable) {
    const fs::path beside = ProfilePathBeside(programPath);
    if (isWritable(beside.parent_path()) || configFolder.empty())
        return beside;
    // A failure to create the folder is not reported here; the path is returned anyway, and later
    // writes to it return false.
    std::error_code ignored;
    fs::create_directories(configFolder, ignored);
    return configFolder / beside.filename();
}

fs::path RunningProgramProfilePath() {
    std::error_code error;
    const fs::path program = fs::read_symlink("/proc/self/exe", error);
    // If the link cannot be read, the bare name leads to kingletpc.ini in the current directory,
    // when that is writable.
    return ChooseProfilePath(error ? fs::path("kingletpc") : program, UserConfigFolder());
}

} // namespace kinglet::shell
