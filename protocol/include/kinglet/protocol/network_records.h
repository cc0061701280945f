// The records inside the network reply (network_reply.h): the IP helper's
// adapter records and network parameters exactly as the device's library
// fills them. Their links are device addresses and mean nothing on the
// desktop; each address list is shown by the one entry held in the record.
#pragma once

#include "kinglet/protocol/network_reply.h"
#include "kinglet/protocol/record.h"

#include <algorithm>
#include <span>
#include <string_view>

namespace kinglet::protocol {

// An address list entry (link, address text, mask text, context) sits at
// `Next` of each list; the texts are 8-bit, zero-terminated within 16 bytes.
#define KINGLET_ADAPTER_INFO_FIELDS(F)                                                             \
    F(Next, U32, 0)                                                                                \
    F(ComboIndex, U32, 4)                                                                          \
    F(AdapterName, Bytes, 8, 260)                                                                  \
    F(Description, Bytes, 268, 132)                                                                \
    F(HardwareAddressLength, U32, 400)                                                             \
    F(HardwareAddress, Bytes, 404, 8)                                                              \
    F(Index, U32, 412)                                                                             \
    F(Type, U32, 416)                                                                              \
    F(DhcpEnabled, U32, 420)                                                                       \
    F(CurrentIpAddress, U32, 424)                                                                  \
    F(IpAddressNext, U32, 428)                                                                     \
    F(IpAddress, Bytes, 432, 16)                                                                   \
    F(IpMask, Bytes, 448, 16)                                                                      \
    F(IpContext, U32, 464)                                                                         \
    F(GatewayNext, U32, 468)                                                                       \
    F(Gateway, Bytes, 472, 16)                                                                     \
    F(GatewayMask, Bytes, 488, 16)                                                                 \
    F(GatewayContext, U32, 504)                                                                    \
    F(DhcpServerNext, U32, 508)                                                                    \
    F(DhcpServer, Bytes, 512, 16)                                                                  \
    F(DhcpServerMask, Bytes, 528, 16)                                                              \
    F(DhcpServerContext, U32, 544)                                                                 \
    F(HaveWins, U32, 548)                                                                          \
    F(PrimaryWinsNext, U32, 552)                                                                   \
    F(PrimaryWins, Bytes, 556, 16)                                                                 \
    F(PrimaryWinsMask, Bytes, 572, 16)                                                             \
    F(PrimaryWinsContext, U32, 588)                                                                \
    F(SecondaryWinsNext, U32, 592)                                                                 \
    F(SecondaryWins, Bytes, 596, 16)                                                               \
    F(SecondaryWinsMask, Bytes, 612, 16)                                                           \
    F(SecondaryWinsContext, U32, 628)                                                              \
    F(LeaseObtained, U32, 632)                                                                     \
    F(LeaseExpires, U32, 636)

// LeaseExpires at 636 plus 4 bytes gives the 640 of kAdapterInfoSize. Each embedded address entry
// takes 40 bytes: a 4-byte link, 16 bytes of address, 16 of mask and a 4-byte context, so the
// gateway entry at 468 runs up to the DHCP server entry at 508. No end marker exists because the
// reply's byte count bounds the adapter block: 1280 bytes hold two records.
KINGLET_RECORD(AdapterInfo, kAdapterInfoSize, kNotListed, KINGLET_ADAPTER_INFO_FIELDS);

// The offsets follow the structure the device library fills, so fields cannot be moved or resized
// here alone. The texts are 8-bit and therefore declared as Bytes with sizes in bytes, unlike the
// Text fields of other records, whose sizes count 16-bit units. CurrentDnsServer is a device
// address like the links; the server text to show is the one stored in the record at 272.
#define KINGLET_NETWORK_PARAMS_FIELDS(F)                                                           \
    F(HostName, Bytes, 0, 132)                                                                     \
    F(DomainName, Bytes, 132, 132)                                                                 \
    F(CurrentDnsServer, U32, 264)                                                                  \
    F(DnsServerNext, U32, 268)                                                                     \
    F(DnsServer, Bytes, 272, 16)                                                                   \
    F(DnsServerMask, Bytes, 288, 16)                                                               \
    F(DnsServerContext, U32, 304)                                                                  \
    F(NodeType, U32, 308)                                                                          \
    F(ScopeId, Bytes, 312, 260)                                                                    \
    F(EnableRouting, U32, 572)                                                                     \
    F(EnableProxy, U32, 576)                                                                       \
    F(EnableDns, U32, 580)

// EnableDns at 580 plus 4 bytes gives the 584 of kNetworkParamsSize. A reply carries at most one
// such record, hence no end marker. The params block of a reply may be empty, so check that it is
// present before laying a view over it.
KINGLET_RECORD(NetworkParams, kNetworkParamsSize, kNotListed, KINGLET_NETWORK_PARAMS_FIELDS);

// The 8-bit text of a field, up to its first zero byte (the whole field when
// it has none).
inline std::string_view NarrowTextOf(std::span<const std::byte> field) {
    // Character pointers may alias any storage, so the bytes can be read in place without a copy.
    // The returned view therefore points into the record's own buffer and must not outlive it.
    const char* text = reinterpret_cast<const char*>(field.data());
    // The search stops at the field's end, so a missing terminator cannot lead it into the next
    // field. A 16-byte field holding "eth0" and then a zero gives length 4; 16 nonzero bytes give
    // 16. An empty field gives an empty view.
    const char* end = std::find(text, text + field.size(), '\0');
    // The pointer difference is signed, and brace initialisation rejects an implicit narrowing to
    // size_t, so the cast is required. It cannot go negative because end is never before text. The
    // view excludes the zero byte and may have none behind it when the field is full, so pass its
    // length along with its data.
    return {text, static_cast<std::size_t>(end - text)};
}

} // namespace kinglet::protocol
