#include <array>
#include <kinglet/link/list_link_adapter.h>
#include <kinglet/link/requests.h>
#include <kinglet/snapshots/device_snapshot_taking.h>
#include <kinglet/snapshots/snapshot_capture.h>

namespace kinglet::snapshots {

std::optional<DeviceSnapshot> TakeDeviceSnapshot(link::CDeviceLink& link, std::string& error) {
    link::CListLinkAdapter listLink(link);
    auto snapshot = CaptureSnapshot(listLink, error);
    if (!snapshot) {
        return std::nullopt;
    }
    snapshot->takenAtUtc = UtcTimeText(std::chrono::system_clock::now());
    snapshot->deviceName = link.DeviceName();
    std::array<std::byte, link::kSystemInfoSize> info{};
    if (link::DevGetSystemInfo(info)) {
        const auto* first = reinterpret_cast<const uint8_t*>(info.data());
        snapshot->systemInfo.assign(first, first + info.size());
    }
    return snapshot;
}

} // namespace kinglet::snapshots
