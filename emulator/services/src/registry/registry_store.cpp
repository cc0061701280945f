#include "kinglet/emulator/services/registry/registry_store.h"

#include <fstream>
#include <sstream>

#include "kinglet/emulator/services/registry/hive_text.h"

namespace kinglet::emulator {

bool RegistryStore::loadFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  std::stringstream content;
  content << in.rdbuf();
  for (const auto& error : loadRegistryText(hive_, content.str())) {
    log_.record("registry", file.filename().string() + " line " + std::to_string(error.line) +
                                ": " + error.message + " (skipped)");
  }
  return true;
}

bool RegistryStore::boot(const std::filesystem::path& profileFolder,
                         const std::filesystem::path& stateFolder) {
  stateFolder_ = stateFolder;
  hive_.clear();
  std::error_code ignored;
  auto flushed = stateFolder / kFlushedFile;
  if (!stateFolder.empty() && std::filesystem::exists(flushed, ignored) && loadFile(flushed)) {
    log_.record("registry", "restored the flushed hive from " + flushed.string());
    return true;
  }
  auto profile = profileFolder / kProfileFile;
  if (loadFile(profile)) {
    log_.record("registry", "loaded the profile's registry " + profile.string());
    return true;
  }
  log_.record("registry", "no registry in " + profileFolder.string() + "; starting empty");
  return false;
}

bool RegistryStore::flush() {
  if (stateFolder_.empty()) {
    log_.record("registry", "flush failed: the device has no state folder");
    return false;
  }
  std::string text = saveRegistryText(hive_);
  auto target = stateFolder_ / kFlushedFile;
  auto temporary = stateFolder_ / (std::string(kFlushedFile) + ".new");
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) {
      log_.record("registry", "flush failed: cannot write " + temporary.string());
      return false;
    }
  }
  std::error_code error;
  std::filesystem::rename(temporary, target, error);
  if (error) {
    log_.record("registry", "flush failed: " + error.message());
    return false;
  }
  log_.record("registry", "flushed the hive to " + target.string());
  return true;
}

}  // namespace kinglet::emulator
