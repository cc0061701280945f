/*
 * Reads settings from JSON leniently: absent or null values take a fallback, while values of the
 * wrong kind raise ServiceDataError naming the key or file.
 */
#include "kinglet/emulator/services/json_values.h"

#include <fstream>

namespace kinglet::emulator {

uint32_t jsonWord(const nlohmann::json& object, const char* key, uint32_t fallback) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return fallback;
    // Converted modulo 2^32, so -1 becomes 0xFFFFFFFF. Fractional numbers don't match here and end
    // in the error below.
    if (it->is_number_integer())
        return static_cast<uint32_t>(it->get<int64_t>());
    if (it->is_boolean())
        return it->get<bool>() ? 1 : 0;
    if (it->is_string()) {
        std::string text = it->get<std::string>();
        int base = 10;
        size_t start = 0;
        // "0x1F" gives 31 and "#FF" gives 255. Without a prefix the base is 10, so "010" is ten,
        // not octal.
        if (text.rfind("0x", 0) == 0 || text.rfind("0X", 0) == 0) {
            base = 16;
            start = 2;
        } else if (!text.empty() && text[0] == '#') {
            base = 16;
            start = 1;
        }
        size_t used = 0;
        try {
            unsigned long long value = std::stoull(text.substr(start), &used, base);
            // The whole text must be consumed, so "12abc" is refused. Failures inside stoull are
            // swallowed to reach the same error as other bad values.
            if (used == text.size() - start && value <= 0xFFFFFFFFull)
                return static_cast<uint32_t>(value);
        } catch (const std::exception&) {
        }
    }
    throw ServiceDataError(std::string("\"") + key + "\" is not a 32-bit number: " + it->dump());
}

std::string jsonText(const nlohmann::json& object, const char* key, const std::string& fallback) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return fallback;
    if (!it->is_string())
        throw ServiceDataError(std::string("\"") + key + "\" is not a text");
    return it->get<std::string>();
}

nlohmann::json readJsonFile(const std::string& path) {
    std::ifstream in(path);
    // A file that can't be opened yields a JSON null, whereas one that opens but doesn't parse
    // throws.
    if (!in)
        return nullptr;
    try {
        return nlohmann::json::parse(in);
    } catch (const nlohmann::json::exception& error) {
        throw ServiceDataError(path + ": " + error.what());
    }
}

} // namespace kinglet::emulator
