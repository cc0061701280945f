// The desktop's settings profile file (kingletpc.ini), which a user may edit:
// reading every setting from it, and the letter-pair binary values.
#include "kinglet/profile/profile_binary.h"
#include "kinglet/profile/profile_file.h"
#include "kinglet/settings/app_settings.h"
#include "scratch_file.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static kinglet::fuzz::ScratchFile file("kingletpc.ini");
    file.Write(data, size);
    kinglet::shell::PrivateProfileFile profile(file.path());
    kinglet::shell::AppSettings settings;
    kinglet::shell::LoadSettings(profile, settings);

    std::vector<uint8_t> bytes;
    profile.GetBinary("Common", "Window", bytes);

    // The binary decoder on the raw text too, not only on well-formed lines.
    std::string text(data, data + size);
    if (auto decoded = kinglet::shell::DecodeProfileBinary(text)) {
        // Whatever decodes must encode back to the same text.
        if (kinglet::shell::EncodeProfileBinary(decoded->data(), decoded->size()) != text)
            __builtin_trap();
    }
    return 0;
}
