// The desktop link's reading of device replies whose counts come from the
// device: network information, registry export chunks and call stack frames.
// Each request runs on a freshly connected link whose stream answers with the
// input's bytes.
#include "kinglet/link/requests.h"
#include "kinglet/protocol/network_reply.h"
#include "link_with_replies.h"

#include <cstddef>
#include <cstdint>
#include <vector>

using namespace kinglet::link;
using kinglet::fuzz::WithReplies;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    WithReplies(data, size, [](CDeviceLink&) {
        NetworkInfo info;
        DevGetNetworkInfo(info);
        if (info.adapters.size() > kMaxNetworkBlockSize ||
            info.parameters.size() > kMaxNetworkBlockSize)
            __builtin_trap();
    });
    WithReplies(data, size, [size](CDeviceLink&) {
        std::vector<std::byte> text;
        DevExportRegistry(0x80000002, u"Software", text);
        if (text.size() > size)
            __builtin_trap(); // more text than the device sent
    });
    WithReplies(data, size, [](CDeviceLink&) {
        constexpr uint32_t kFrames = 8;
        std::vector<std::byte> frames(kFrames * kCallFrameSize);
        if (DevGetCallStack(0x1234, kFrames, frames) > kFrames)
            __builtin_trap();
    });

    // The split itself: both blocks must lie inside the reply.
    const auto* begin = reinterpret_cast<const std::byte*>(data);
    const auto reply = kinglet::protocol::ParseNetworkInfoReply(std::span(begin, size));
    const auto inside = [begin, size](std::span<const std::byte> block) {
        return block.empty() ||
               (block.data() >= begin && block.data() + block.size() <= begin + size);
    };
    if (reply && (!inside(reply->adapters) || !inside(reply->params)))
        __builtin_trap();
    return 0;
}
