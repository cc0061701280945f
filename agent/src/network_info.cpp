// CMD_GET_NETWORK_INFO: the IP helper's adapter list and network parameters,
// each counted; missing pieces give counts of 0.
#include "ceapi/iphelper.h"
#include "ceapi/modules.h"
#include "command_handlers.h"
#include "stream_io.h"

#include <vector>

namespace kinglet::agent {
namespace {

constexpr uint32_t kBufferOverflow = 111;
constexpr uint32_t kNoData = 232;
constexpr uint32_t kFamilyUnspecified = 0;
constexpr uint32_t kAddressFlags = 6;

struct IpHelper {
    ceapi::GetAdaptersAddressesRoutine getAdaptersAddresses = nullptr;
    ceapi::GetAdaptersInfoRoutine getAdaptersInfo = nullptr;
    ceapi::GetNetworkParamsRoutine getNetworkParams = nullptr;
};

bool ResolveIpHelper(ceapi::Handle library, IpHelper& ip) {
    ip.getAdaptersAddresses = reinterpret_cast<ceapi::GetAdaptersAddressesRoutine>(
        GetProcAddressW(library, u"GetAdaptersAddresses"));
    ip.getAdaptersInfo = reinterpret_cast<ceapi::GetAdaptersInfoRoutine>(
        GetProcAddressW(library, u"GetAdaptersInfo"));
    ip.getNetworkParams = reinterpret_cast<ceapi::GetNetworkParamsRoutine>(
        GetProcAddressW(library, u"GetNetworkParams"));
    // All three routines must be found or none is used, so ReadNetworkBlocks can call each pointer
    // without checking it.
    return ip.getAdaptersAddresses && ip.getAdaptersInfo && ip.getNetworkParams;
}

// The addresses call is only a check that the IP helper works.
bool AddressesAnswer(const IpHelper& ip) {
    // The first call has no buffer and only reports the bytes needed. The second gets a buffer of
    // that size and must return 0; the list itself is then thrown away.
    uint32_t size = 0;
    ip.getAdaptersAddresses(kFamilyUnspecified, kAddressFlags, nullptr, nullptr, &size);
    std::vector<uint8_t> buffer(size);
    return ip.getAdaptersAddresses(kFamilyUnspecified, kAddressFlags, nullptr,
                                   buffer.empty() ? nullptr : buffer.data(), &size) == 0;
}

struct NetworkBlocks {
    std::vector<uint8_t> adapters;
    std::vector<uint8_t> parameters;
};

// Asks a sizing call for its size and, when the buffer is too small, fills a
// buffer of that size. Returns the call's last result.
template <typename Routine> uint32_t FillBlock(Routine routine, std::vector<uint8_t>& block) {
    uint32_t size = 0;
    uint32_t result = routine(nullptr, &size);
    // With any other result the block is left as it came in, so an empty block stays empty.
    if (result == kBufferOverflow) {
        block.assign(size, 0);
        result = routine(block.empty() ? nullptr : block.data(), &size);
        // The block ends at the size the second call leaves behind: if it drops from 1280 to 640,
        // only 640 bytes are kept. After a failure it is emptied, so no half-filled data is sent.
        block.resize(result == 0 ? size : 0);
    }
    return result;
}

NetworkBlocks ReadNetworkBlocks(const IpHelper& ip) {
    NetworkBlocks blocks;
    if (!AddressesAnswer(ip)) {
        return blocks;
    }
    uint32_t result = FillBlock(ip.getAdaptersInfo, blocks.adapters);
    if (result == kNoData || result != 0) {
        // Without an adapter list the parameters are not asked for either, and both counts go out
        // as 0.
        blocks.adapters.clear();
        return blocks;
    }
    // The result can be ignored because FillBlock leaves the block empty when the call fails.
    FillBlock(ip.getNetworkParams, blocks.parameters);
    return blocks;
}

void WriteCounted(ceapi::TransportStream& stream, const std::vector<uint8_t>& block) {
    const uint32_t count = static_cast<uint32_t>(block.size());
    if (WriteU32(stream, count) && count != 0) {
        WriteBytes(stream, block.data(), count);
    }
}

} // namespace

int HandleGetNetworkInfo(AgentSession& session, uint32_t, const uint8_t*) {
    NetworkBlocks blocks;
    ceapi::Handle library = LoadLibraryW(ceapi::kIpHelperLibraryName);
    IpHelper ip;
    if (library != 0 && ResolveIpHelper(library, ip)) {
        blocks = ReadNetworkBlocks(ip);
    }
    // Both blocks are written whatever happened above, adapters first, so the reply keeps its two
    // parts.
    WriteCounted(*session.stream, blocks.adapters);
    WriteCounted(*session.stream, blocks.parameters);
    // The routine addresses hold only while the library is loaded, so it is released after the
    // last call through them.
    if (library != 0) {
        FreeLibrary(library);
    }
    return 1;
}

} // namespace kinglet::agent
