// Many sessions against one emulator, as a long-running desktop makes them:
// sessions one after another, then as many at once as the device holds, each
// checked (the agent serves a process list that holds it), with the
// emulator's memory, threads, mappings and open files and the device's
// processes, handles and free memory measured before and after.
//
// Built twice from this file: the long run (2,000 one after another, 200 at
// once), labelled "soak" and left out of the default test run
// (ctest --preset soak), and a short one (200 and 20) in the default run.
#include "desktop/emulator_pool.h"
#include "device_session.h"
#include "kinglet/protocol/protocol.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#ifndef KINGLET_SOAK_SEQUENTIAL
#error "KINGLET_SOAK_SEQUENTIAL and KINGLET_SOAK_CONCURRENT give the number of sessions"
#endif

namespace kinglet::agent::testing {
namespace {

namespace p = protocol;

constexpr int kSequentialSessions = KINGLET_SOAK_SEQUENTIAL;
constexpr int kConcurrentSessions = KINGLET_SOAK_CONCURRENT;
// The device's process table: every process, the kernel's included, has one
// of its 32 slots, so at most this many agents and the profile's processes
// run at once.
constexpr size_t kProcessSlots = 32;
// A refused launch (process table or RAM full while earlier agents are still
// on their way out) waits its turn this often, 20 ms apart.
constexpr int kLaunchAttempts = 250;
// A sanitized emulator keeps freed memory in quarantine, in ever more mappings.
#ifdef __SANITIZE_ADDRESS__
constexpr bool kHostMemoryComesBack = false;
#else
constexpr bool kHostMemoryComesBack = true;
#endif

struct Figures {
    long residentKb = 0;
    long hostThreads = 0;
    long openFiles = 0;
    long mappings = 0;
    size_t processes = 0; // listed by an agent, the agent included
    size_t handles = 0;   // of every process but the listing agent
    uint32_t freeRam = 0; // the device's available physical memory
};

long StatusField(pid_t pid, const std::string& field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with(field + ":"))
            return std::stol(line.substr(field.size() + 1));
    return -1;
}

long CountEntries(pid_t pid, const char* what) {
    const auto folder = std::filesystem::path("/proc") / std::to_string(pid) / what;
    return static_cast<long>(std::distance(std::filesystem::directory_iterator(folder), {}));
}

long CountLines(pid_t pid, const char* what) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/" + what);
    long lines = 0;
    for (std::string line; std::getline(file, line);)
        ++lines;
    return lines;
}

std::optional<std::vector<Bytes>> ListProcesses(AgentClient& client) {
    if (!client.Request(p::CMD_LIST_PROCESSES, 0))
        return std::nullopt;
    return client.ReceiveList(p::ProcessLayout::kSize, p::ProcessLayout::kEnd);
}

// The listed processes when the agent is among them; else empty, with *error.
std::vector<Bytes> CheckedProcessList(AgentClient& client, std::string* error) {
    auto list = ListProcesses(client);
    if (!list) {
        *error = "no process list";
        return {};
    }
    const bool agentListed = std::any_of(list->begin(), list->end(), [](const Bytes& process) {
        return As<p::ProcessView>(process).ExeFile() == u"kingletagent.exe";
    });
    if (!agentListed) {
        *error = "the agent is not in its own process list";
        return {};
    }
    return *list;
}

void EndSession(DeviceSession& device) {
    device.client().Request(p::CMD_END_SESSION, 0);
    device.CloseStream();
}

// Launches an agent, waiting while the device refuses (its process table or
// RAM full), and opens its stream. *refusals counts the launches refused.
bool StartQueued(DeviceSession& device, std::string* error, int* refusals) {
    for (int attempt = 0; !device.LaunchAgent(error); ++attempt) {
        if (attempt + 1 == kLaunchAttempts)
            return false;
        ++*refusals;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!device.OpenAgentStream(error))
        return false;
    device.client().KeepTranscript(false);
    return true;
}

// One whole session: agent started, process list checked, session ended.
bool OneSession(DeviceSession& device, std::string* error, int* refusals) {
    if (!StartQueued(device, error, refusals))
        return false;
    const bool listed = !CheckedProcessList(device.client(), error).empty();
    EndSession(device);
    return listed;
}

// One session that reads the device's figures: processes, the handles of
// every other process, free memory. Nothing when the session failed.
std::optional<Figures> DeviceFigures(DeviceSession& device) {
    std::string error;
    int refusals = 0;
    if (!StartQueued(device, &error, &refusals))
        return std::nullopt;
    AgentClient& client = device.client();
    std::optional<Figures> figures;
    const std::vector<Bytes> processes = CheckedProcessList(client, &error);
    std::optional<Bytes> info;
    if (!processes.empty() && client.Request(p::CMD_GET_SYSTEM_INFO, 0))
        info = client.Receive(p::DeviceInfoLayout::kSize);
    if (info) {
        figures.emplace();
        figures->processes = processes.size();
        figures->freeRam = As<p::DeviceInfoView>(*info).AvailablePhysical();
        for (const Bytes& process : processes) {
            const p::ProcessView view = As<p::ProcessView>(process);
            if (view.ExeFile() == u"kingletagent.exe")
                continue;
            if (!client.Request(p::CMD_LIST_HANDLES, view.ProcessId()))
                break;
            const auto handles = client.ReceiveList(p::HandleLayout::kSize, p::HandleLayout::kEnd);
            figures->handles += handles ? handles->size() : 0;
        }
    }
    EndSession(device);
    return figures;
}

// Agents and connections of earlier sessions may still be on their way out:
// the lowest figures (and the most free memory) of a few rounds apart, the
// emulator's taken before each round's own agent starts.
Figures Measure(pid_t emulator, DeviceSession& device) {
    Figures low;
    low.residentKb = low.hostThreads = low.openFiles = low.mappings = LONG_MAX;
    low.processes = low.handles = SIZE_MAX;
    for (int round = 0; round < 10; ++round) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        low.residentKb = std::min(low.residentKb, StatusField(emulator, "VmRSS"));
        low.hostThreads = std::min(low.hostThreads, StatusField(emulator, "Threads"));
        low.openFiles = std::min(low.openFiles, CountEntries(emulator, "fd"));
        low.mappings = std::min(low.mappings, CountLines(emulator, "maps"));
        const auto now = DeviceFigures(device);
        EXPECT_TRUE(now) << "a measuring session failed";
        if (!now)
            continue;
        low.processes = std::min(low.processes, now->processes);
        low.handles = std::min(low.handles, now->handles);
        low.freeRam = std::max(low.freeRam, now->freeRam);
    }
    return low;
}

void ExpectNoGrowth(const Figures& before, const Figures& after, const std::string& when) {
    SCOPED_TRACE(when);
    std::printf("%s: emulator resident %ld -> %ld KiB, threads %ld -> %ld, open files %ld -> %ld, "
                "mappings %ld -> %ld; device processes %zu -> %zu, handles %zu -> %zu, "
                "free RAM %u -> %u KiB\n",
                when.c_str(), before.residentKb, after.residentKb, before.hostThreads,
                after.hostThreads, before.openFiles, after.openFiles, before.mappings,
                after.mappings, before.processes, after.processes, before.handles, after.handles,
                before.freeRam / 1024, after.freeRam / 1024);
    if (kHostMemoryComesBack) {
        // The host allocator keeps the per-thread arenas that the agents'
        // threads filled: a few megabytes more after many agents at once.
        EXPECT_LE(after.residentKb, before.residentKb + 16 * 1024);
        EXPECT_LE(after.mappings, before.mappings + 8);
    }
    EXPECT_LE(after.hostThreads, before.hostThreads);
    EXPECT_LE(after.openFiles, before.openFiles);
    EXPECT_EQ(after.processes, before.processes);
    EXPECT_EQ(after.handles, before.handles);
    EXPECT_GE(after.freeRam, before.freeRam);
}

// Sessions one after another on one connection; the failures (at most a
// few: each waits out the stream's pairing time).
int RunSequentially(DeviceSession& device, int sessions) {
    int failures = 0;
    int refusals = 0;
    for (int session = 0; session < sessions && failures < 5; ++session) {
        std::string error;
        if (!OneSession(device, &error, &refusals)) {
            ADD_FAILURE() << "sequential session " << session << ": " << error;
            ++failures;
        }
    }
    EXPECT_EQ(refusals, 0) << "launches refused with no other session running";
    return failures;
}

// Opens connections whose agents stay up until the device takes no more: the
// most sessions it holds at once, each checked while all are open. The end
// is a refused launch (process table or RAM full) or, when the memory ran
// out halfway through the agent's start, an agent that opens no stream.
std::vector<std::unique_ptr<DeviceSession>> FillTheDevice(const std::string& profile) {
    std::vector<std::unique_ptr<DeviceSession>> held;
    size_t listed = 0;
    std::string error;
    std::string why = "the launch was refused";
    while (held.size() < kProcessSlots) {
        auto device = DeviceSession::Open(profile, /*withHelper=*/true, &error);
        if (!device) {
            ADD_FAILURE() << error;
            break;
        }
        if (!device->LaunchAgent(&error))
            break;
        if (!device->OpenAgentStream(&error)) {
            why = error;
            break;
        }
        device->client().KeepTranscript(false);
        const std::vector<Bytes> processes = CheckedProcessList(device->client(), &error);
        EXPECT_FALSE(processes.empty()) << "held session " << held.size() << ": " << error;
        listed = processes.size();
        held.push_back(std::move(device));
    }
    std::printf("%zu sessions held at once (%zu processes listed), then %s\n", held.size(), listed,
                why.c_str());
    EXPECT_LE(listed, kProcessSlots);
    for (auto& each : held)
        EndSession(*each);
    return held;
}

// `sessions` sessions over the given connections, one worker each, every
// worker taking the next session until all are served. Returns the failures.
int RunConcurrently(std::vector<std::unique_ptr<DeviceSession>>& devices, int sessions) {
    std::atomic<int> next{0};
    std::atomic<int> failures{0};
    std::atomic<int> refusals{0};
    std::mutex reportLock;
    std::vector<std::string> reports;
    std::vector<std::thread> workers;
    for (auto& device : devices) {
        workers.emplace_back([&, worker = device.get()] {
            for (int session = next++; session < sessions; session = next++) {
                std::string error;
                int refused = 0;
                if (!OneSession(*worker, &error, &refused)) {
                    ++failures;
                    std::lock_guard lock(reportLock);
                    reports.push_back("concurrent session " + std::to_string(session) + ": " +
                                      error);
                }
                refusals += refused;
            }
        });
    }
    for (auto& worker : workers)
        worker.join();
    for (size_t i = 0; i < reports.size() && i < 5; ++i)
        ADD_FAILURE() << reports[i];
    std::printf("%d sessions over %zu connections at once: %d failed, %d launches waited for "
                "room\n",
                sessions, devices.size(), failures.load(), refusals.load());
    return failures;
}

// Sessions at once: as many as the device holds, then `sessions` over half
// as many connections, so that an agent on its way out and its successor
// always fit; a launch the device still refuses waits its turn.
int RunAtOnce(const std::string& profile, int sessions) {
    auto held = FillTheDevice(profile);
    if (held.size() < 2) {
        ADD_FAILURE() << "the device holds " << held.size() << " sessions at once";
        return sessions;
    }
    held.resize(held.size() / 2);
    return RunConcurrently(held, sessions);
}

class AgentSoak : public ::testing::TestWithParam<const char*> {};

TEST_P(AgentSoak, SessionsAgainstOneEmulatorGiveEverythingBack) {
    const std::string profile = GetParam();
    std::string error;
    auto device = DeviceSession::Open(profile, /*withHelper=*/true, &error);
    ASSERT_TRUE(device) << error;
    const pid_t emulator = platman::EmulatorPool::Instance().ProcessOf(profile);
    ASSERT_GT(emulator, 0);
    // Warm-up: the first sessions, one after another and at once, set up
    // what the emulator keeps for good (the host allocator's per-thread
    // arenas, caches).
    ASSERT_EQ(RunSequentially(*device, 20), 0) << "warm-up";
    ASSERT_EQ(RunAtOnce(profile, 20), 0) << "warm-up";
    const Figures start = Measure(emulator, *device);

    EXPECT_EQ(RunSequentially(*device, kSequentialSessions), 0);
    std::printf("%s: %d sessions one after another served\n", profile.c_str(), kSequentialSessions);
    const Figures sequential = Measure(emulator, *device);
    ExpectNoGrowth(start, sequential,
                   "after " + std::to_string(kSequentialSessions) + " sequential sessions");

    EXPECT_EQ(RunAtOnce(profile, kConcurrentSessions), 0);
    ExpectNoGrowth(start, Measure(emulator, *device),
                   "after " + std::to_string(kConcurrentSessions) + " concurrent sessions");
}

INSTANTIATE_TEST_SUITE_P(Profiles, AgentSoak,
                         ::testing::Values("generic-arm-4", "quillon-arm-5", "generic-x86-5",
                                           "stress-arm-5"),
                         [](const auto& param) {
                             std::string name = param.param;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name + "_" + std::to_string(kSequentialSessions) + "_then_" +
                                    std::to_string(kConcurrentSessions);
                         });

} // namespace
} // namespace kinglet::agent::testing
