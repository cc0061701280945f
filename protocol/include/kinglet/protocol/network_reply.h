// The reply of CMD_GET_NETWORK_INFO: u32 n1, n1 bytes of the adapter list as
// the IP helper's GetAdaptersInfo fills it, u32 n2, n2 bytes of the network
// parameters as GetNetworkParams fills them. A block's bytes follow only when
// its count is not 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace kinglet::protocol {

inline constexpr uint32_t kAdapterInfoSize = 640;
inline constexpr uint32_t kNetworkParamsSize = 584;

struct NetworkInfoReply {
    std::span<const std::byte> adapters; // chain of kAdapterInfoSize records
    std::span<const std::byte> params;   // kNetworkParamsSize bytes, or empty
};

// Splits a whole reply; empty when a count runs past the bytes given.
std::optional<NetworkInfoReply> ParseNetworkInfoReply(std::span<const std::byte> reply);

// The reply's bytes for the two blocks.
std::vector<std::byte> EncodeNetworkInfoReply(std::span<const std::byte> adapters,
                                              std::span<const std::byte> params);

} // namespace kinglet::protocol
