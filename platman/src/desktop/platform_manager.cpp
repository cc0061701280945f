/*
 * Builds the platform manager, the user-interface object and the default folders for both.
 * CreatePlatformManager loads the catalogue from the program's folder and moves it into a manager,
 * which gives the same read-only copy to the collections it hands out. CreatePlatformManagerUI
 * reads nothing yet and only passes the setup on.
 */
#include "kinglet/platman/platform_manager.h"

#include "desktop/catalogue.h"
#include "desktop/user_interface.h"

#include <cstdlib>
#include <iostream>
#include <unistd.h>

namespace kinglet::platman {
namespace {

class PlatformManager final : public RefCounted<IPlatformManager> {
public:
    explicit PlatformManager(Catalogue catalogue)
        : m_catalogue(std::make_shared<const Catalogue>(std::move(catalogue))) {}
    Status GetPlatforms(IPlatformCollection** platforms) override {
        if (!platforms)
            return kPointer;
        *platforms = NewPlatformCollection(m_catalogue);
        return kOk;
    }

private:
    std::shared_ptr<const Catalogue> m_catalogue;
};

std::filesystem::path ProgramFolder() {
    std::error_code error;
    // The link names the executable itself, so the result does not depend on the folder the
    // program was started from: /opt/k/bin/tool gives /opt/k/bin.
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::current_path() : self.parent_path();
}

// $<variable>/kinglet, else ~/<fallback>/kinglet.
std::filesystem::path UserFolder(const char* variable, const char* fallback) {
    // A variable that is set but empty counts as unset. With only HOME=/home/me, the fallback
    // .config gives /home/me/.config/kinglet.
    if (const char* xdg = std::getenv(variable); xdg && *xdg)
        return std::filesystem::path(xdg) / "kinglet";
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::filesystem::path(home) / fallback / "kinglet";
    return std::filesystem::current_path() / ".kinglet";
}

} // namespace

PlatformManagerSetup DefaultSetup() {
    PlatformManagerSetup setup;
    setup.programFolder = ProgramFolder();
    setup.configFolder = UserFolder("XDG_CONFIG_HOME", ".config");
    // Never empty, so with this setup built-in devices are shared ones rather than the program's
    // own.
    setup.stateFolder = UserFolder("XDG_STATE_HOME", ".local/state");
    return setup;
}

Status CreatePlatformManager(const PlatformManagerSetup& setup, IPlatformManager** manager) {
    if (!manager)
        return kPointer;
    *manager = nullptr;
    Catalogue catalogue;
    std::string error;
    Status status =
        LoadCatalogue(setup.programFolder / "platforms" / "catalogue.json", &catalogue, &error);
    if (Failed(status)) {
        std::cerr << "platman: " << error << '\n';
        return status;
    }
    *manager = new PlatformManager(std::move(catalogue));
    return kOk;
}

Status CreatePlatformManagerUI(const PlatformManagerSetup& setup, IPlatformManagerUI** ui) {
    if (!ui)
        return kPointer;
    *ui = new PlatformManagerUI(setup);
    return kOk;
}

} // namespace kinglet::platman
