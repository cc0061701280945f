// kinglet raw: sends hand-made requests in one session and reads each reply by
// the shape the user names, for people who write agents.
#pragma once

#include "table_output.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kinglet::link {
class CDeviceLink;
}

namespace kinglet::cli {

struct ReplySpec {
    enum class Kind { None, Fixed, List, Counted, CountedRecords, Chunked, Physical };
    Kind kind = Kind::None;
    uint32_t size = 0; // record size of fixed, list and counted:N
};

struct RawRequest {
    uint32_t command = 0;
    uint32_t param = 0;
    std::vector<unsigned char> payload;
    ReplySpec reply;
};

struct RawResult {
    uint32_t command = 0;
    uint32_t param = 0;
    bool ok = false;                  // the reply was read whole
    std::vector<unsigned char> reply; // every byte read, also when not whole
};

// A command code or a CMD_ name of the catalogue.
std::optional<uint32_t> ParseCommand(std::string_view text);
std::optional<ReplySpec> ParseReplySpec(std::string_view text);
// "COMMAND PARAM [PAYLOADHEX]" and a reply shape; empty with `error` set when
// either is malformed.
std::optional<RawRequest> ParseRawRequest(std::string_view request, std::string_view reply,
                                          std::string& error);

// Sends the requests in order; stops after the first one whose exchange failed.
std::vector<RawResult> RunRawRequests(link::CDeviceLink& link,
                                      const std::vector<RawRequest>& requests);

// A hex dump per request, or (Json) one array with an object per request.
std::string RenderRawResults(const std::vector<RawResult>& results, OutputFormat format);

// The largest reply the probe accepts from a count the device announces.
inline constexpr uint32_t kMaxRawReplyBytes = 64u << 20;

} // namespace kinglet::cli
