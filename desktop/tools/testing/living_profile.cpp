#include "living_profile.h"

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>

namespace kinglet::tools::testing {

namespace fs = std::filesystem;

std::string WriteLivingProfile(const fs::path& folder, std::string_view shipped,
                               std::string_view activity) {
    // The installed profiles: with the device's transport library in their ROM.
    fs::copy(fs::path(KINGLET_PROGRAM_FOLDER) / "profiles" / shipped, folder,
             fs::copy_options::recursive);
    nlohmann::json profile;
    {
        std::ifstream in(folder / "device.json");
        profile = nlohmann::json::parse(in);
    }
    profile["activity"] = nlohmann::json::parse(activity);
    std::ofstream(folder / "device.json") << profile.dump(1);
    return folder.string();
}

ActivitySetting::ActivitySetting(const char* value) {
    if (const char* old = std::getenv("KINGLET_DEVICE_ACTIVITY")) {
        m_wasSet = true;
        m_old = old;
    }
    ::setenv("KINGLET_DEVICE_ACTIVITY", value, 1);
}

ActivitySetting::~ActivitySetting() {
    if (m_wasSet) {
        ::setenv("KINGLET_DEVICE_ACTIVITY", m_old.c_str(), 1);
    } else {
        ::unsetenv("KINGLET_DEVICE_ACTIVITY");
    }
}

} // namespace kinglet::tools::testing
