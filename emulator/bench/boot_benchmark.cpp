// Boot time of the default device and of the stress device (10,000 heap
// blocks, 5,000 handles, 65,536 committed blocks), from a loaded profile to a
// booted kernel, with the threads' contexts laid out and, as kinglet-emulator
// boots, with every thread run in its code. Profile parsing is measured on
// its own. The stress device's boot with its services is the baseline of its
// boot with its activity ready (scheduled and its first events applied):
// scripts in this folder divide them.
#include "kinglet/emulator/activity/activity_scheduler.h"
#include "kinglet/emulator/profiles/device.h"
#if KINGLET_HAVE_ARM_CODE
#include "kinglet/emulator/arm_code/thread_code.h"
#endif

#include <benchmark/benchmark.h>

namespace {

using namespace kinglet::emulator;

const std::filesystem::path kProfiles = KINGLET_PROFILES_SOURCE;

void bootProfile(benchmark::State& state, const char* name, bool runThreads) {
    const Profile profile = loadProfile(kProfiles / name);
    BootOptions options{KINGLET_IMAGES_DIR, nullptr};
#if KINGLET_HAVE_ARM_CODE
    if (runThreads)
        options.threadCode = UnicornThreadCodeRunner();
#else
    if (runThreads) {
        state.SkipWithError("this build has no ARM processor model");
        return;
    }
#endif
    for (auto _ : state) {
        auto device = Device::boot(profile, options);
        benchmark::DoNotOptimize(device->kernel().handleCount());
        state.counters["handles"] = static_cast<double>(device->kernel().handleCount());
        state.counters["committedPages"] = static_cast<double>(device->memory().committedPages());
    }
}

// The device and its services, and with `withActivity` its activity up to
// device time 0 (what kinglet-emulator does before it serves).
void bootServedDevice(benchmark::State& state, const char* name, bool withActivity) {
    const Profile profile = loadProfile(kProfiles / name);
    for (auto _ : state) {
        ScaledTimeSource clock(0.0);
        auto device = Device::boot(profile, BootOptions{KINGLET_IMAGES_DIR, &clock});
        DeviceServices services(*device, ServicesOptions{});
        if (withActivity) {
            ActivityScheduler activity(services, *profile.activity, DirectProgramControl(services));
            AdvanceDeviceTime(&activity, device->kernel(), clock, 0);
            benchmark::DoNotOptimize(activity.NextEventMs());
        }
        benchmark::DoNotOptimize(device->kernel().handleCount());
    }
}

void loadProfileOnly(benchmark::State& state, const char* name) {
    for (auto _ : state)
        benchmark::DoNotOptimize(loadProfile(kProfiles / name));
}

BENCHMARK_CAPTURE(bootProfile, default_quillon_arm_5, "quillon-arm-5", false)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(bootProfile, stress_arm_5, "stress-arm-5", false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(bootProfile, default_quillon_arm_5_threads_run, "quillon-arm-5", true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(bootProfile, stress_arm_5_threads_run, "stress-arm-5", true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(bootServedDevice, stress_arm_5_still, "stress-arm-5", false)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(bootServedDevice, stress_arm_5_with_activity, "stress-arm-5", true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(loadProfileOnly, default_quillon_arm_5, "quillon-arm-5")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(loadProfileOnly, stress_arm_5, "stress-arm-5")->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
