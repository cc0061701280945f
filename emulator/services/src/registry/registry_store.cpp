#include "kinglet/emulator/services/registry/registry_store.h"

#include "kinglet/emulator/services/registry/hive_text.h"

#include <fstream>
#include <sstream>

namespace kinglet::emulator {

bool RegistryStore::loadFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return false;
    std::stringstream content;
    content << in.rdbuf();
    for (const auto& error : loadRegistryText(m_hive, content.str())) {
        m_log.record("registry", file.filename().string() + " line " + std::to_string(error.line) +
                                     ": " + error.message + " (skipped)");
    }
    return true;
}

bool RegistryStore::boot(const std::filesystem::path& profileFolder,
                         const std::filesystem::path& stateFolder) {
    m_stateFolder = stateFolder;
    m_hive.clear();
    std::error_code ignored;
    auto flushed = stateFolder / kFlushedFile;
    if (!stateFolder.empty() && std::filesystem::exists(flushed, ignored) && loadFile(flushed)) {
        m_log.record("registry", "restored the flushed hive from " + flushed.string());
        return true;
    }
    auto profile = profileFolder / kProfileFile;
    if (loadFile(profile)) {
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
    auto target = m_stateFolder / kFlushedFile;
    auto temporary = m_stateFolder / (std::string(kFlushedFile) + ".new");
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << text;
        out.close();
        if (!out) {
            m_log.record("registry", "flush failed: cannot write " + temporary.string());
            return false;
        }
    }
    std::error_code error;
    std::filesystem::rename(temporary, target, error);
    if (error) {
        m_log.record("registry", "flush failed: " + error.message());
        return false;
    }
    m_log.record("registry", "flushed the hive to " + target.string());
    return true;
}

} // namespace kinglet::emulator
