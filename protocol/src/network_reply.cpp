/*
 * Encodes and parses a reply made of two blocks, adapters then parameters, each preceded by its
 * byte count as a little-endian 32-bit word.
 */
#include "kinglet/protocol/network_reply.h"

#include "kinglet/protocol/byte_order.h"

namespace kinglet::protocol {

namespace {

// Reads one counted block at `pos`; advances pos past it.
std::optional<std::span<const std::byte>> ReadCountedBlock(std::span<const std::byte> reply,
                                                           std::size_t& pos) {
    // pos never passes the end of the reply, so this subtraction cannot wrap.
    if (reply.size() - pos < 4) {
        return std::nullopt;
    }
    const uint32_t count = LoadLE<uint32_t>(reply.data() + pos);
    pos += 4;
    // Comparing with the bytes left, rather than adding count to pos, keeps a huge count from
    // overflowing.
    if (reply.size() - pos < count) {
        return std::nullopt;
    }
    // The block is a view into the reply's own bytes, not a copy.
    const auto block = reply.subspan(pos, count);
    pos += count;
    return block;
}

void AppendCountedBlock(std::vector<std::byte>& out, std::span<const std::byte> block) {
    const std::size_t at = out.size();
    out.resize(at + 4);
    // The address is taken after the resize, which may move the buffer.
    StoreLE<uint32_t>(out.data() + at, static_cast<uint32_t>(block.size()));
    out.insert(out.end(), block.begin(), block.end());
}

} // namespace

std::optional<NetworkInfoReply> ParseNetworkInfoReply(std::span<const std::byte> reply) {
    std::size_t pos = 0;
    const auto adapters = ReadCountedBlock(reply, pos);
    if (!adapters) {
        return std::nullopt;
    }
    const auto params = ReadCountedBlock(reply, pos);
    if (!params) {
        return std::nullopt;
    }
    return NetworkInfoReply{*adapters, *params};
}

std::vector<std::byte> EncodeNetworkInfoReply(std::span<const std::byte> adapters,
                                              std::span<const std::byte> params) {
    std::vector<std::byte> out;
    out.reserve(8 + adapters.size() + params.size());
    AppendCountedBlock(out, adapters);
    AppendCountedBlock(out, params);
    return out;
}

} // namespace kinglet::protocol
