// Many sessions against one emulator, as a long-running desktop would make
// them: 2,000 one after another and 200 at once, each checked (the agent
// serves a process list that holds it), with the emulator's memory, threads
// and open files and the device's process count measured before and after.
// Labelled "soak" and left out of the default test run:
//   ctest --preset soak
#include "desktop/emulator_pool.h"
#include "device_session.h"
#include "kinglet/protocol/protocol.h"

#include <filesystem>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <string>
#include <thread>

namespace kinglet::agent::testing {
namespace {

namespace p = protocol;

constexpr const char* kProfile = "generic-arm-4";

struct Resources {
    long residentKb = 0;
    long threads = 0;
    long openFiles = 0;
    size_t deviceProcesses = 0;
};

long StatusField(pid_t pid, const std::string& field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with(field + ":"))
            return std::stol(line.substr(field.size() + 1));
    return -1;
}

// One session: launch the agent, list the processes, end the session. The
// number of processes listed, 0 when the session failed.
size_t OneSession(DeviceSession& device, std::string* error) {
    if (!device.StartAgent(error))
        return 0;
    AgentClient& client = device.client();
    size_t processes = 0;
    if (client.Request(p::CMD_LIST_PROCESSES, 0)) {
        const auto list = client.ReceiveList(p::ProcessLayout::kSize, p::ProcessLayout::kEnd);
        bool agentListed = false;
        for (const Bytes& process : list.value_or(std::vector<Bytes>{}))
            agentListed |= As<p::ProcessView>(process).ExeFile() == u"kingletagent.exe";
        if (agentListed)
            processes = list->size();
        else
            *error = list ? "the agent is not in its own process list" : "no process list";
    } else {
        *error = "the request could not be sent";
    }
    client.Request(p::CMD_END_SESSION, 0);
    device.CloseStream();
    return processes;
}

Resources Measure(pid_t emulator, DeviceSession& device) {
    Resources now;
    now.residentKb = StatusField(emulator, "VmRSS");
    now.threads = StatusField(emulator, "Threads");
    const auto fds = std::filesystem::path("/proc") / std::to_string(emulator) / "fd";
    now.openFiles = static_cast<long>(std::distance(std::filesystem::directory_iterator(fds), {}));
    // Agents of earlier sessions may still be on their way out: the smallest
    // count of a few lists.
    std::string error;
    now.deviceProcesses = SIZE_MAX;
    for (int attempt = 0; attempt < 20; ++attempt) {
        now.deviceProcesses = std::min(now.deviceProcesses, OneSession(device, &error));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return now;
}

void ExpectNoGrowth(const Resources& before, const Resources& after, const char* when) {
    SCOPED_TRACE(when);
    std::printf("%s: resident %ld -> %ld KiB, threads %ld -> %ld, open files %ld -> %ld, "
                "device processes %zu -> %zu\n",
                when, before.residentKb, after.residentKb, before.threads, after.threads,
                before.openFiles, after.openFiles, before.deviceProcesses, after.deviceProcesses);
    EXPECT_LE(after.residentKb, before.residentKb + 16 * 1024);
    EXPECT_LE(after.threads, before.threads + 2);
    EXPECT_LE(after.openFiles, before.openFiles + 2);
    EXPECT_EQ(after.deviceProcesses, before.deviceProcesses);
}

TEST(AgentSoak, ThousandsOfSessionsAgainstOneEmulatorGiveEverythingBack) {
    std::string error;
    auto device = DeviceSession::Open(kProfile, /*withHelper=*/true, &error);
    ASSERT_TRUE(device) << error;
    const pid_t emulator = platman::EmulatorPool::Instance().ProcessOf(kProfile);
    ASSERT_GT(emulator, 0);
    for (int warm = 0; warm < 50; ++warm)
        OneSession(*device, &error);
    const Resources start = Measure(emulator, *device);

    int failures = 0;
    for (int session = 0; session < 2000; ++session) {
        error.clear();
        if (OneSession(*device, &error) == 0) {
            ADD_FAILURE() << "sequential session " << session << ": " << error;
            if (++failures == 5)
                break; // each failure waits out the stream's pairing time
        }
    }
    std::printf("sequential sessions: %d failed\n", failures);
    EXPECT_EQ(failures, 0);
    const Resources sequential = Measure(emulator, *device);
    ExpectNoGrowth(start, sequential, "after 2000 sequential sessions");

    constexpr int kConcurrent = 200;
    std::vector<std::unique_ptr<DeviceSession>> devices;
    for (int i = 0; i < kConcurrent; ++i) {
        auto opened = DeviceSession::Open(kProfile, true, &error);
        ASSERT_TRUE(opened) << error;
        devices.push_back(std::move(opened));
    }
    std::vector<std::future<std::string>> running;
    for (auto& each : devices)
        running.push_back(std::async(std::launch::async, [&each] {
            std::string why;
            return OneSession(*each, &why) == 0 ? (why.empty() ? "failed" : why) : std::string();
        }));
    int concurrentFailures = 0;
    for (auto& each : running) {
        const std::string why = each.get();
        if (!why.empty() && ++concurrentFailures <= 5)
            ADD_FAILURE() << "concurrent session: " << why;
    }
    std::printf("%d concurrent sessions, %d failed\n", kConcurrent, concurrentFailures);
    EXPECT_EQ(concurrentFailures, 0);
    devices.clear();
    ExpectNoGrowth(sequential, Measure(emulator, *device), "after 200 concurrent sessions");
}

} // namespace
} // namespace kinglet::agent::testing
