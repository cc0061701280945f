// The PC registry's text (a .reg file a user imports, and the PC registry
// file): decoded, applied to a registry, written, and read back.
#include "kinglet/devtools/pc_registry_text.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kinglet::devtools;
    const std::string text =
        DecodeRegistryFile(std::string_view(reinterpret_cast<const char*>(data), size));
    PcRegistry registry;
    ApplyRegistryText(text, registry);
    const std::string written = WriteRegistryText(registry);

    // What is written reads back without errors into the same registry.
    PcRegistry reloaded;
    if (!ApplyRegistryText(written, reloaded).empty())
        __builtin_trap();
    if (!(reloaded == registry) || WriteRegistryText(reloaded) != written)
        __builtin_trap();
    return 0;
}
