// Small pieces the device commands share: number arguments, the failure
// message and exit status, and writing a file.
#pragma once

#include "device_commands.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace kinglet::cli {

// Reads positional argument `index` as a number; reports a usage error.
bool NumberArgument(const CommandContext& c, std::size_t index, const char* what, uint32_t& value);
// kExitOk, or kExitFailed after printing "kinglet COMMAND: failure".
int Done(const CommandContext& c, bool ok, const char* failure);
bool WriteFile(const std::string& path, const void* data, std::size_t size);
std::string Hex8(uint32_t value);

} // namespace kinglet::cli
