// The desktop link's screen capture: the device's count-prefixed bitmap file
// as the monitor's Capture Screen and `kinglet capture` receive it.
#include "kinglet/link/requests.h"
#include "link_with_replies.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kinglet::link;
    kinglet::fuzz::WithReplies(data, size, [data, size](CDeviceLink&) {
        const auto bitmap = DevCaptureScreen();
        if (!bitmap)
            return;
        // A capture is the bytes behind the count, all of them and no more.
        uint32_t count = 0;
        if (size >= 4)
            std::memcpy(&count, data, 4);
        if (bitmap->empty() || bitmap->size() != count || bitmap->size() > size - 4 ||
            bitmap->size() > kMaxCaptureSize ||
            std::memcmp(bitmap->data(), data + 4, bitmap->size()) != 0)
            __builtin_trap();
    });
    return 0;
}
