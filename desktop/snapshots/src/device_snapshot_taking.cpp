#include <array>
#include <kinglet/link/list_link_adapter.h>
#include <kinglet/link/requests.h>
#include <kinglet/snapshots/device_snapshot_taking.h>
#include <kinglet/snapshots/snapshot_capture.h>
#include <kinglet/snapshots/snapshot_file.h>

namespace kinglet::snapshots {
namespace {

// What the lists do not give: the device's name, its information record, the time.
void CompleteFromDevice(link::CDeviceLink& link, DeviceSnapshot& snapshot) {
    snapshot.takenAtUtc = UtcTimeText(std::chrono::system_clock::now());
    snapshot.deviceName = link.DeviceName();
    std::array<std::byte, link::kSystemInfoSize> info{};
    if (link::DevGetSystemInfo(info)) {
        const auto* first = reinterpret_cast<const uint8_t*>(info.data());
        snapshot.systemInfo.assign(first, first + info.size());
    }
}

} // namespace

std::optional<DeviceSnapshot> TakeDeviceSnapshot(link::CDeviceLink& link, std::string& error) {
    link::CListLinkAdapter listLink(link);
    auto snapshot = CaptureSnapshot(listLink, error);
    if (snapshot) {
        CompleteFromDevice(link, *snapshot);
    }
    return snapshot;
}

std::optional<DeviceSnapshot>
SaveDeviceSnapshot(link::CDeviceLink& link, const std::filesystem::path& path, std::string& error) {
    link::CListLinkAdapter listLink(link);
    return CaptureAndSaveSnapshot(
        listLink, path, [&link](DeviceSnapshot& snapshot) { CompleteFromDevice(link, snapshot); },
        error);
}

} // namespace kinglet::snapshots
