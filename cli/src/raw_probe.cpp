/*
 * Parses hand-written requests, sends them over one link in order and renders whatever came back.
 * ParseRawRequest turns the text into a RawRequest; RunRawRequests sends it with SendRaw and lets
 * ReadReply pick the reader for the named shape. The readers append to one reply buffer through
 * ReadMore, count words and end markers included, so the rendered bytes are the stream as
 * received. Lengths taken from the device or the payload are held against kMaxRawReplyBytes before
 * the data is read.
 */
#include "raw_probe.h"

#include "kinglet/link/device_link.h"
#include "kinglet/link/requests.h"
#include "kinglet/protocol/command_catalogue.h"
#include "number_argument.h"

#include <cstdio>
#include <sstream>

namespace kinglet::cli {

namespace {

using protocol::LoadLE;

std::optional<std::vector<unsigned char>> ParseHex(std::string_view text) {
    std::vector<unsigned char> bytes;
    // Holds the first digit of a pair, or -1 between bytes. Separators do not disturb it, so "a 5"
    // still gives one byte, 10 << 4 | 5 = 0xA5.
    int high = -1;
    for (const char c : text) {
        int digit;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else if (c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        } else if (c == ' ' || c == ':') {
            continue;
        } else {
            return std::nullopt;
        }
        if (high < 0) {
            high = digit;
        } else {
            bytes.push_back(static_cast<unsigned char>(high << 4 | digit));
            high = -1;
        }
    }
    if (high >= 0) {
        return std::nullopt; // an odd number of digits
    }
    return bytes;
}

// Commands whose data follows the header uncounted.
bool HasRawPayload(uint32_t command) {
    const protocol::CommandInfo* info = protocol::FindCommand(command);
    return info != nullptr && info->payload == protocol::PayloadKind::Raw;
}

// Reads exactly `count` more bytes onto `reply`; false on a failed or short read.
bool ReadMore(link::CDeviceLink& link, uint32_t count, std::vector<unsigned char>& reply) {
    if (count == 0) {
        return true;
    }
    const std::size_t at = reply.size();
    // The buffer grows first so the link can write into it, then is cut to what arrived: with 4
    // bytes held, 16 asked and 10 received, it ends at 14 and the result is false.
    reply.resize(at + count);
    uint32_t got = 0;
    const bool whole =
        platman::Succeeded(link.Read(reply.data() + at, count, &got)) && got == count;
    reply.resize(at + (whole ? count : std::min(got, count)));
    return whole;
}

bool ReadU32(link::CDeviceLink& link, std::vector<unsigned char>& reply, uint32_t& value) {
    if (!ReadMore(link, 4, reply)) {
        return false;
    }
    // The word stays in the reply, so it is decoded from the last four bytes there, as
    // little-endian.
    value = LoadLE<uint32_t>(reinterpret_cast<const std::byte*>(reply.data() + reply.size() - 4));
    return true;
}

bool ReadList(link::CDeviceLink& link, const RawRequest& request,
              std::vector<unsigned char>& reply) {
    const protocol::CommandInfo* info = protocol::FindCommand(request.command);
    // Falls back to kFirstWordZero when the catalogue does not know the command or lists no marker
    // for it.
    const protocol::EndMarker end =
        info != nullptr && info->end.listed ? info->end : protocol::kFirstWordZero;
    // A marker at offset 8 takes bytes 8 to 11, so records must then hold at least 12.
    if (request.reply.size < end.offset + 4) {
        return false; // the marker would lie outside the record
    }
    // Stops before a record would push the reply past the limit, so a list whose marker does not
    // come ends in failure. The marker record itself is kept.
    while (reply.size() + request.reply.size <= kMaxRawReplyBytes) {
        if (!ReadMore(link, request.reply.size, reply)) {
            return false;
        }
        const auto* record =
            reinterpret_cast<const std::byte*>(reply.data() + reply.size() - request.reply.size);
        if (end.Matches(record)) {
            return true;
        }
    }
    return false;
}

bool ReadCounted(link::CDeviceLink& link, uint32_t itemSize, std::vector<unsigned char>& reply) {
    uint32_t count = 0;
    if (!ReadU32(link, reply, count)) {
        return false;
    }
    // Multiplied in 64 bits: 0x10000000 items of 16 bytes make 0x100000000, which would wrap to 0
    // in 32 bits and pass the limit check. The narrowing cast comes after that check.
    const uint64_t bytes = uint64_t{count} * itemSize;
    return bytes <= kMaxRawReplyBytes && ReadMore(link, static_cast<uint32_t>(bytes), reply);
}

// Reads length-prefixed chunks until a zero length; the limit covers the total so far, length
// words included.
bool ReadChunked(link::CDeviceLink& link, std::vector<unsigned char>& reply) {
    for (;;) {
        uint32_t count = 0;
        if (!ReadU32(link, reply, count)) {
            return false;
        }
        if (count == 0) {
            return true;
        }
        if (reply.size() + count > kMaxRawReplyBytes || !ReadMore(link, count, reply)) {
            return false;
        }
    }
}

// The physical read's reply: a chunk size (0 = nothing follows), then the
// asked byte count (the payload's u32) in chunks of that size.
bool ReadPhysical(link::CDeviceLink& link, const RawRequest& request,
                  std::vector<unsigned char>& reply) {
    uint32_t chunk = 0;
    if (!ReadU32(link, reply, chunk)) {
        return false;
    }
    // With fewer than four payload bytes there is no asked count to go by, so the reply ends after
    // the chunk size.
    if (chunk == 0 || request.payload.size() < 4) {
        return true;
    }
    uint32_t remaining =
        LoadLE<uint32_t>(reinterpret_cast<const std::byte*>(request.payload.data()));
    if (remaining > kMaxRawReplyBytes) {
        return false;
    }
    // With a chunk size of 4096 and 10240 bytes asked, this reads 4096, 4096 and 2048; no size
    // word stands between the pieces.
    while (remaining > 0) {
        const uint32_t piece = std::min(chunk, remaining);
        if (!ReadMore(link, piece, reply)) {
            return false;
        }
        remaining -= piece;
    }
    return true;
}

bool ReadReply(link::CDeviceLink& link, const RawRequest& request,
               std::vector<unsigned char>& reply) {
    switch (request.reply.kind) {
    case ReplySpec::Kind::None:
        return true;
    case ReplySpec::Kind::Fixed:
        return ReadMore(link, request.reply.size, reply);
    case ReplySpec::Kind::List:
        return ReadList(link, request, reply);
    case ReplySpec::Kind::Counted:
        return ReadCounted(link, 1, reply);
    case ReplySpec::Kind::CountedRecords:
        return ReadCounted(link, request.reply.size, reply);
    case ReplySpec::Kind::Chunked:
        return ReadChunked(link, reply);
    case ReplySpec::Kind::Physical:
        return ReadPhysical(link, request, reply);
    }
    return false;
}

bool SendRaw(link::CDeviceLink& link, const RawRequest& request) {
    // A raw command's request goes out with no data and length 0, and its payload follows as a
    // separate write. For other commands SendRequest gets the payload together with its length.
    const bool raw = HasRawPayload(request.command);
    const auto length = static_cast<uint32_t>(request.payload.size());
    if (!link::SendRequest(&link, request.command, request.param,
                           raw || request.payload.empty() ? nullptr : request.payload.data(),
                           raw ? 0 : length)) {
        return false;
    }
    if (!raw || length == 0) {
        return true;
    }
    uint32_t written = 0;
    return platman::Succeeded(link.Write(request.payload.data(), length, &written)) &&
           written == length;
}

} // namespace

// Names are matched exactly first. Other text must be a number, which need not be in the
// catalogue, so codes it does not list can be sent too.
std::optional<uint32_t> ParseCommand(std::string_view text) {
    for (const protocol::CommandInfo& info : protocol::kCommandCatalogue) {
        if (info.name == text) {
            return info.code;
        }
    }
    return ParseNumber(text);
}

std::optional<ReplySpec> ParseReplySpec(std::string_view text) {
    using Kind = ReplySpec::Kind;
    const struct {
        std::string_view name;
        Kind kind;
        bool sized;
    } shapes[] = {
        {"none", Kind::None, false},
        {"fixed", Kind::Fixed, true},
        {"list", Kind::List, true},
        {"counted", Kind::Counted, false},
        {"counted", Kind::CountedRecords, true},
        {"chunked", Kind::Chunked, false},
        {"physical", Kind::Physical, false},
    };
    const std::size_t colon = text.find(':');
    const std::string_view name = text.substr(0, colon);
    for (const auto& shape : shapes) {
        // A shape matches only if its need for a size agrees with the colon: "counted:16" passes
        // over the first counted row and takes the second, while "fixed" and "none:4" match no
        // row.
        if (shape.name != name || shape.sized != (colon != std::string_view::npos)) {
            continue;
        }
        if (!shape.sized) {
            return ReplySpec{shape.kind, 0};
        }
        const auto size = ParseNumber(text.substr(colon + 1));
        if (!size || *size == 0 || *size > kMaxRawReplyBytes) {
            return std::nullopt;
        }
        return ReplySpec{shape.kind, *size};
    }
    return std::nullopt;
}

std::optional<RawRequest> ParseRawRequest(std::string_view request, std::string_view reply,
                                          std::string& error) {
    std::istringstream words{std::string(request)};
    std::string command, param, payload, more;
    words >> command >> param;
    // The payload may be spaced out: "01 02 0304" is joined to "01020304".
    while (words >> more) {
        payload += more;
    }
    RawRequest parsed;
    // All four are parsed up front, and the first bad one in the order command, parameter,
    // payload, shape sets the error. A parameter left out is an empty string here, which
    // ParseNumber refuses.
    const auto code = ParseCommand(command);
    const auto value = ParseNumber(param);
    const auto bytes = ParseHex(payload);
    const auto shape = ParseReplySpec(reply);
    if (!code) {
        error = "unknown command '" + command + "' (a code such as 0x00020001 or a CMD_ name)";
    } else if (!value) {
        error = "bad parameter '" + param + "' in request '" + std::string(request) + "'";
    } else if (!bytes) {
        error = "bad payload hex '" + payload + "'";
    } else if (!shape) {
        error = "bad reply shape '" + std::string(reply) +
                "' (none, fixed:N, list:N, counted, counted:N, chunked or physical)";
    } else {
        return RawRequest{*code, *value, *bytes, *shape};
    }
    return std::nullopt;
}

std::vector<RawResult> RunRawRequests(link::CDeviceLink& link,
                                      const std::vector<RawRequest>& requests) {
    std::vector<RawResult> results;
    for (const RawRequest& request : requests) {
        // Added before the exchange, so a failed request also leaves a result, with the bytes it
        // did receive.
        RawResult& result = results.emplace_back();
        result.command = request.command;
        result.param = request.param;
        result.ok =
            link.IsConnected() && SendRaw(link, request) && ReadReply(link, request, result.reply);
        // After a failed exchange, unread bytes may still be in the stream and would be taken for
        // the next reply, so the remaining requests are not sent.
        if (!result.ok) {
            break;
        }
    }
    return results;
}

std::string RenderRawResults(const std::vector<RawResult>& results, OutputFormat format) {
    std::string out;
    if (format == OutputFormat::Json) {
        out = "[";
        for (std::size_t i = 0; i < results.size(); ++i) {
            const RawResult& r = results[i];
            out += i == 0 ? "\n  " : ",\n  ";
            out += "{\"command\": " + std::to_string(r.command) +
                   ", \"param\": " + std::to_string(r.param) +
                   ", \"ok\": " + (r.ok ? "true" : "false") + ", \"reply\": \"" +
                   HexString(r.reply) + "\"}";
        }
        // With no results the array closes on the line that opened it, giving "[]".
        out += results.empty() ? "]\n" : "\n]\n";
        return out;
    }
    char line[96];
    for (const RawResult& r : results) {
        const protocol::CommandInfo* info = protocol::FindCommand(r.command);
        std::snprintf(line, sizeof line, "0x%08X %s param 0x%08X: %zu bytes%s\n", r.command,
                      info != nullptr ? std::string(info->name).c_str() : "(unknown)", r.param,
                      r.reply.size(), r.ok ? "" : ", incomplete");
        out += line;
        out += HexDump(r.reply);
    }
    return out;
}

} // namespace kinglet::cli
