/*
 * Turns typed arguments into numbers and outcomes into exit statuses, so that a handler can return
 * either result directly.
 */
#include "command_support.h"

#include "number_argument.h"

#include <cstdio>
#include <fstream>

namespace kinglet::cli {

// `index` must be below the number of positional arguments. `value` is written only when the text
// parses.
bool NumberArgument(const CommandContext& c, std::size_t index, const char* what, uint32_t& value) {
    const auto parsed = ParseNumber(c.arguments.positional[index]);
    if (!parsed) {
        c.err << "kinglet " << c.arguments.command << ": bad " << what << " '"
              << c.arguments.positional[index] << "'\n";
        return false;
    }
    value = *parsed;
    return true;
}

int Done(const CommandContext& c, bool ok, const char* failure) {
    if (!ok) {
        c.err << "kinglet " << c.arguments.command << ": " << failure << "\n";
        return kExitFailed;
    }
    return kExitOk;
}

// An existing file is emptied first. A failed open makes the write fail as well, so one test of
// the stream covers both.
bool WriteFile(const std::string& path, const void* data, std::size_t size) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    return static_cast<bool>(file);
}

// Padded to eight digits: 255 gives 0x000000FF.
std::string Hex8(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", value);
    return text;
}

} // namespace kinglet::cli
