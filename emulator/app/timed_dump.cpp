#include "timed_dump.h"

#include "device_summary.h"
#include "kinglet/emulator/activity/activity_scheduler.h"

#include <memory>
#include <optional>

namespace kinglet::emulator {

// The activity runs on the kernel and the window manager directly: there is
// no loader and nothing is served.
void DumpDevice(Device& device, ScaledTimeSource& clock, const EmulatorOptions& options,
                std::ostream& out) {
    const Profile& profile = device.profile();
    std::optional<DeviceServices> services;
    std::unique_ptr<ActivityScheduler> activity;
    if (ActivityWanted(options) && profile.activity && options.deviceTimeMs > 0) {
        services.emplace(device, ServicesOptions{options.stateDir});
        activity = std::make_unique<ActivityScheduler>(*services, *profile.activity,
                                                       DirectProgramControl(*services));
    }
    AdvanceDeviceTime(activity.get(), device.kernel(), clock, options.deviceTimeMs);
    printDeviceSummary(device, out, services ? &services->windows() : nullptr);
}

} // namespace kinglet::emulator
