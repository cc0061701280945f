// The emulator's device-profile loader: a profile folder's device.json, which
// a user may write by hand. Anything wrong must come out as ProfileError.
#include "kinglet/emulator/profiles/profile.h"
#include "scratch_file.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static kinglet::fuzz::ScratchFile file("device.json");
    file.Write(data, size);
    try {
        kinglet::emulator::loadProfile(file.folder());
    } catch (const kinglet::emulator::ProfileError&) {
    }
    return 0;
}
