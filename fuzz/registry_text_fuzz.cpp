// The emulator's registry text (a profile's registry.reg, and what a flush
// saved): read into a hive, saved, and read back.
#include "kinglet/emulator/services/registry/hive_text.h"
#include "kinglet/emulator/services/registry/registry_hive.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kinglet::emulator;
    RegistryHive hive;
    loadRegistryText(hive, std::string_view(reinterpret_cast<const char*>(data), size));
    const std::string saved = saveRegistryText(hive);

    // A saved hive comes back unchanged: its text reads without errors into
    // a hive that saves the same text.
    RegistryHive reloaded;
    if (!loadRegistryText(reloaded, saved).empty())
        __builtin_trap();
    if (saveRegistryText(reloaded) != saved)
        __builtin_trap();
    return 0;
}
