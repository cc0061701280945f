// Access tokens: read from (or created in) an owner-only file, compared in
// constant time. Tokens are never written to a log.
#pragma once

#include "kinglet/platman/status.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace kinglet::platman {

Status ReadToken(const std::filesystem::path& path, std::string* token);
bool TokensEqual(std::string_view a, std::string_view b);
std::string RandomToken();

} // namespace kinglet::platman
