/*
 * Keeps a registry hive in memory and carries it to and from text files. At boot the hive comes
 * from the text last flushed to the state folder, or failing that from the profile's text, or it
 * starts empty; a flush writes it back. A flushed hive is taken whole or not at all, while bad
 * lines in the profile's text are logged and skipped. Booting also sets the state folder, without
 * which a flush fails.
 */
#include "kinglet/emulator/services/registry/registry_store.h"

#include "kinglet/emulator/services/registry/hive_text.h"

#include <fstream>
#include <sstream>

namespace kinglet::emulator {

namespace {

// The last line of every flushed hive. A hive without it was cut short (a
// full disk, a kill in the middle of a write) and is not taken.
constexpr std::string_view kHiveEnd = "; end of the flushed hive\r\n";

// An empty file counts as read, with empty content; false means that it could not be opened or
// that reading broke off. Binary mode keeps the \r\n that kHiveEnd is compared with.
bool readWhole(const std::filesystem::path& file, std::string& content) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return false;
    std::stringstream text;
    text << in.rdbuf();
    content = text.str();
    return !in.bad();
}

} // namespace

void RegistryStore::loadText(const std::string& name, const std::string& text) {
    for (const auto& error : loadRegistryText(m_hive, text)) {
        m_log.record("registry", name + " line " + std::to_string(error.line) + ": " +
                                     error.message + " (skipped)");
    }
}

// The checks work on the text and on a scratch hive, so on false m_hive is untouched and boot can
// go on to the profile.
bool RegistryStore::loadFlushed(const std::filesystem::path& file) {
    std::string content;
    if (!readWhole(file, content)) {
        m_log.record("registry", "cannot read the flushed hive " + file.string() +
                                     "; the profile's registry is used");
        return false;
    }
    if (!content.ends_with(kHiveEnd)) {
        m_log.record("registry", "the flushed hive " + file.string() + " is " +
                                     (content.empty() ? "empty" : "cut short") +
                                     "; the profile's registry is used");
        return false;
    }
    // One bad line rejects the whole file here, where loadText alone would log it and go on with
    // the rest.
    RegistryHive check;
    if (!loadRegistryText(check, content).empty()) {
        m_log.record("registry", "the flushed hive " + file.string() +
                                     " does not read back whole; the profile's registry is used");
        return false;
    }
    m_hive.clear();
    loadText(file.filename().string(), content);
    return true;
}

bool RegistryStore::boot(const std::filesystem::path& profileFolder,
                         const std::filesystem::path& stateFolder) {
    m_stateFolder = stateFolder;
    m_hive.clear();
    std::error_code ignored;
    auto flushed = stateFolder / kFlushedFile;
    // The exists test keeps a start with nothing flushed yet from being logged as a read failure.
    if (!stateFolder.empty() && std::filesystem::exists(flushed, ignored) && loadFlushed(flushed)) {
        m_log.record("registry", "restored the flushed hive from " + flushed.string());
        return true;
    }
    auto profile = profileFolder / kProfileFile;
    if (std::string text; readWhole(profile, text)) {
        loadText(profile.filename().string(), text);
        m_log.record("registry", "loaded the profile's registry " + profile.string());
        return true;
    }
    m_log.record("registry", "no registry in " + profileFolder.string() + "; starting empty");
    return false;
}

bool RegistryStore::flush() {
    if (m_stateFolder.empty()) {
        m_log.record("registry", "flush failed: the device has no state folder");
        return false;
    }
    std::string text = saveRegistryText(m_hive);
    text += kHiveEnd;
    auto target = m_stateFolder / kFlushedFile;
    auto temporary = m_stateFolder / (std::string(kFlushedFile) + ".new");
    std::error_code ignored;
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << text;
        // Closing writes out what is still buffered, so a full disk shows in the stream state
        // tested next.
        out.close();
        if (!out) {
            m_log.record("registry", "flush failed: cannot write " + temporary.string());
            if (!std::filesystem::is_directory(temporary, ignored))
                std::filesystem::remove(temporary, ignored);
            return false;
        }
    }
    std::error_code error;
    // Until this rename the last flushed hive stays in place, so a failed write costs only the
    // temporary file.
    std::filesystem::rename(temporary, target, error);
    if (error) {
        m_log.record("registry", "flush failed: " + error.message());
        std::filesystem::remove(temporary, ignored);
        return false;
    }
    m_log.record("registry", "flushed the hive to " + target.string());
    return true;
}

} // namespace kinglet::emulator
