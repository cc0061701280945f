#pragma once
// Reading the services' profile files: numbers may be JSON numbers or
// "0x..." strings, colours "#RRGGBB".

#include <cstdint>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

namespace kinglet::emulator {

struct ServiceDataError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

uint32_t jsonWord(const nlohmann::json& object, const char* key, uint32_t fallback = 0);
std::string jsonText(const nlohmann::json& object, const char* key,
                     const std::string& fallback = {});
// Reads the whole file; a missing file gives null, a malformed one throws ServiceDataError.
nlohmann::json readJsonFile(const std::string& path);

} // namespace kinglet::emulator
