// Boot time of the default device and of the stress device (10,000 heap
// blocks, 5,000 handles, 65,536 committed blocks), from a loaded profile to a
// booted kernel, with the threads' contexts laid out and, as kinglet-emulator
// boots, with every thread run in its code. Profile parsing is measured on
// its own. The stress device's boot with its services is the baseline of its
// boot with its activity ready (scheduled and its first events applied).
// Beside the boot alone, the emulator's whole start: the kinglet-emulator
// process from its start to its "listening on" line (booted, services up,
// serving), on a state folder that an earlier start of the same device filled.
#include "kinglet/emulator/activity/activity_scheduler.h"
#include "kinglet/emulator/profiles/device.h"
#if KINGLET_HAVE_ARM_CODE
#include "kinglet/emulator/arm_code/thread_code.h"
#endif

#include <benchmark/benchmark.h>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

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

// A folder for the device's state and token, removed with everything in it.
class StateFolder {
public:
    StateFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "kinglet-start-XXXXXX");
        if (::mkdtemp(pattern.data()))
            m_path = pattern;
    }
    ~StateFolder() {
        std::error_code ignored;
        if (!m_path.empty())
            std::filesystem::remove_all(m_path, ignored);
    }
    StateFolder(const StateFolder&) = delete;
    StateFolder& operator=(const StateFolder&) = delete;
    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

// Starts the emulator on the profile and waits for its "listening on" line;
// the process is ended and awaited before returning. False when it never
// listened.
bool startUntilListening(const char* name, const StateFolder& folder) {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0)
        return false;
    const std::string state = (folder.path() / "state").string();
    const std::string token = (folder.path() / "token").string();
    const char* argv[] = {
        KINGLET_EMULATOR, "--profile",   name,          "--state-dir", state.c_str(),
        "--token-file",   token.c_str(), "--idle-exit", "0",           nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const bool started = ::posix_spawn(&pid, KINGLET_EMULATOR, &actions, nullptr,
                                       const_cast<char* const*>(argv), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    std::string seen;
    char buffer[512];
    ssize_t n = 0;
    while (started && seen.find("listening on") == std::string::npos &&
           (n = ::read(out[0], buffer, sizeof buffer)) > 0)
        seen.append(buffer, static_cast<size_t>(n));
    ::close(out[0]);
    if (started) {
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
    }
    return seen.find("listening on") != std::string::npos;
}

void processToListening(benchmark::State& state, const char* name) {
    const StateFolder folder;
    if (folder.path().empty() || !startUntilListening(name, folder)) {
        state.SkipWithError("kinglet-emulator did not listen");
        return;
    }
    for (auto _ : state)
        if (!startUntilListening(name, folder)) {
            state.SkipWithError("kinglet-emulator did not listen");
            break;
        }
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
BENCHMARK_CAPTURE(processToListening, default_quillon_arm_5, "quillon-arm-5")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

BENCHMARK_MAIN();
