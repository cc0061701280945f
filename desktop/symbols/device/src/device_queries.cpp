/*
 * Fetches call stacks and module records from the connected device and converts the raw bytes into
 * the symbol code's own types, reporting a failed module request as false or an empty optional.
 */
#include "kinglet/symbols/device_queries.h"

#include "kinglet/link/requests.h"
#include "kinglet/protocol/protocol.h"

#include <algorithm>

namespace kinglet::symbols {

namespace wire = kinglet::protocol;

std::vector<RawCallFrame> DeviceCallStack(uint32_t threadId, uint32_t maxFrames) {
    std::vector<std::byte> bytes(std::size_t(maxFrames) * wire::CallFrameLayout::kSize);
    // The buffer holds maxFrames records, so a larger reported count must not drive the loop past
    // its end.
    const uint32_t count = std::min(link::DevGetCallStack(threadId, maxFrames, bytes), maxFrames);
    std::vector<RawCallFrame> frames;
    for (uint32_t i = 0; i < count; ++i) {
        frames.push_back(RawCallFrame::from(
            wire::CallFrameView(bytes.data() + std::size_t(i) * wire::CallFrameLayout::kSize)));
    }
    return frames;
}

bool DeviceModuleAt(uint32_t address, DeviceModule& module) {
    wire::ModuleInfoRecord record;
    if (!link::DevGetModuleInfo(address, record.bytes())) {
        // The caller's module keeps its old contents on failure.
        return false;
    }
    module = deviceModuleFrom(record.view());
    return true;
}

std::optional<std::u16string> DeviceModuleNameAt(uint32_t address) {
    wire::ModuleNameRecord record;
    if (!link::DevGetModuleName(address, record.bytes())) {
        return std::nullopt;
    }
    return record.view().Name().ToU16String();
}

CallStackDevice LinkCallStackDevice() {
    // Order follows the members of CallStackDevice: callStack, then moduleAt.
    return {DeviceCallStack, DeviceModuleAt};
}

} // namespace kinglet::symbols
