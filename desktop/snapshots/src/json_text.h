// Writing the snapshot file's JSON directly into a string: string literals
// with JSON's escapes and numbers, without building a document first.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kinglet::snapshots {

// `text` (UTF-8) as a JSON string literal; quotes, backslashes and control
// characters (NUL included) escaped.
void AppendJsonString(std::string& out, std::string_view text);
void AppendJsonNumber(std::string& out, uint64_t value);
void AppendJsonNumber(std::string& out, int64_t value);

} // namespace kinglet::snapshots
