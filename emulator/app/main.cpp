// kinglet-emulator: one emulated Windows CE device per process.
#include "connection_serving.h"
#include "emulator_options.h"
#include "kinglet/emulator/profiles/device.h"
#include "timed_dump.h"

#include <filesystem>
#include <iostream>
#include <unistd.h>
#if KINGLET_HAVE_ARM_CODE
#include "kinglet/emulator/arm_code/arm_code_scenes.h"
#include "kinglet/emulator/arm_code/thread_code.h"
#endif

namespace {

// The ARM-mode code scenes of an OS 4 device, when this build can run ARM code.
void InstallCodeScenes(kinglet::emulator::Device& device,
                       const std::filesystem::path& imageFolder) {
#if KINGLET_HAVE_ARM_CODE
    for (auto& file :
         kinglet::emulator::InstallArmCodeScenes(device.kernel(), imageFolder).imageFiles)
        device.addImageFile(std::move(file));
#else
    (void)device;
    (void)imageFolder;
    std::cerr << "kinglet-emulator: this build has no ARM processor model; the profile's code "
                 "scenes are left out\n";
#endif
}

// Threads stopped in the code they ran, when this build can run ARM code.
kinglet::emulator::ThreadCodeRunner ThreadCode() {
#if KINGLET_HAVE_ARM_CODE
    return kinglet::emulator::UnicornThreadCodeRunner();
#else
    return {};
#endif
}

// Follows the Linux link to the running binary, so the default folders are found from any working
// directory; if the link can't be read, the working directory stands in.
std::filesystem::path programFolder() {
    std::error_code ec;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::current_path() : self.parent_path();
}

} // namespace

int main(int argc, char** argv) {
    using namespace kinglet::emulator;
    std::string error;
    const auto options = parseEmulatorOptions({argv + 1, argv + argc}, programFolder(), error);
    if (!options) {
        std::cerr << "kinglet-emulator: " << error << "\n" << emulatorUsage();
        return 2;
    }
    if (options->help) {
        std::cout << emulatorUsage();
        return 0;
    }
    if (options->listProfiles) {
        for (const auto& name : listProfiles(options->profilesRoot))
            std::cout << name << (name == kDefaultProfile ? "  (default)" : "") << "\n";
        return 0;
    }
    try {
        if (!options->stateDir.empty())
            std::filesystem::create_directories(options->stateDir);
        const Profile profile = loadProfile(resolveProfileFolder(*options));
        // Device time: the host's clock at the chosen speed; a dump's stands
        // still but for the moves to its device time.
        ScaledTimeSource clock(options->dump ? 0.0 : options->speed);
        auto device = Device::boot(profile, BootOptions{options->imagesRoot, &clock, ThreadCode()});
        if (profile.armCodeScenes)
            InstallCodeScenes(*device,
                              kinglet::emulator::ImageFolder(options->imagesRoot, profile));
        if (options->dump) {
            DumpDevice(*device, clock, *options, std::cout);
            return 0;
        }
        if (!options->tokenFile.empty())
            return serveConnections(*device, *options, programFolder(), clock);
        std::cerr << "kinglet-emulator: device " << profile.name
                  << " is up; give --token-file to serve it, "
                     "or --dump to inspect it\n";
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "kinglet-emulator: " << e.what() << "\n";
        return 1;
    }
}
