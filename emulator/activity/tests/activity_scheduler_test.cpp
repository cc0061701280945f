// A booted default device living a quick activity: processes appear and
// vanish, a heap leaks, windows and handles come and go, a thread's times
// follow its phases; the same seed lives the same day however time is stepped.
#include "kinglet/emulator/activity/activity_scheduler.h"
#include "kinglet/emulator/core/heap_blocks.h"
#include "kinglet/emulator/kernel/kernel_layout.h"
#include "kinglet/protocol/text.h"

#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <stdlib.h>

namespace kinglet::emulator {
namespace {

namespace fs = std::filesystem;
namespace kl = kernel_layout;

const fs::path kProfiles = KINGLET_PROFILES_SOURCE;

// Every half second a calculator starts and runs 0.6 to 1.4 s; pword.exe
// allocates blocks every 100 ms that live up to 0.3 s unless they leak;
// explorer.exe opens events and shows a balloon; gwes.exe's second thread
// runs flat out for half a second, then blocks for half a second.
constexpr const char* kQuickActivity = R"({
  "seed": 7,
  "programs": [{"path": "\\windows\\calc.exe", "first": 500, "every": 1000, "lasts": [600, 1400]}],
  "heaps": [{"process": "pword.exe", "room": 65536, "every": 100, "blocks": [1, 3],
             "size": [16, 64], "lasts": [50, 300], "leakOneIn": 4}],
  "handles": [{"process": "explorer.exe", "type": "event", "every": 200, "lasts": [100, 400]}],
  "windows": [{"process": "explorer.exe", "class": "Balloon", "text": "Hello",
               "rect": [0, 0, 100, 40], "every": 700, "lasts": 300}],
  "threads": [{"process": "gwes.exe", "thread": 1,
               "phases": [{"for": 500, "state": "running", "load": {"user": 900}},
                          {"for": 500, "state": "blocked"}]}]
})";

// The default profile's folder copied under TMPDIR with another activity.
class ProfileCopy {
public:
    explicit ProfileCopy(const nlohmann::json& activity) {
        std::string pattern = (fs::temp_directory_path() / "kinglet-activity-XXXXXX").string();
        m_folder = ::mkdtemp(pattern.data());
        fs::copy(kProfiles / kDefaultProfile, m_folder, fs::copy_options::recursive);
        std::ifstream in(m_folder / "device.json");
        nlohmann::json device = nlohmann::json::parse(in);
        device["activity"] = activity;
        std::ofstream(m_folder / "device.json") << device.dump(1);
    }
    ~ProfileCopy() {
        std::error_code ignored;
        fs::remove_all(m_folder, ignored);
    }
    const fs::path& Folder() const { return m_folder; }

private:
    fs::path m_folder;
};

// A booted device with its services and its activity on a clock moved by hand.
struct LivingDevice {
    explicit LivingDevice(const fs::path& folder)
        : profile(loadProfile(folder)),
          device(Device::boot(profile, BootOptions{KINGLET_IMAGES_DIR, &clock})),
          services(*device, ServicesOptions{}),
          activity(services, *profile.activity, DirectProgramControl(services)) {}

    void LiveUntil(uint64_t deviceTimeMs) {
        AdvanceDeviceTime(&activity, kernel(), clock, deviceTimeMs);
    }
    Kernel& kernel() { return device->kernel(); }
    std::u16string NameOf(uint32_t process) {
        return kernel().readText(kernel().read32(process + kl::process::kName));
    }
    std::set<uint32_t> ProcessIds() {
        std::set<uint32_t> ids;
        for (uint32_t process : kernel().processes())
            ids.insert(kernel().processId(process));
        return ids;
    }
    // Blocks in use in the last heap of the process (the pattern's own).
    uint32_t BlocksInUseOfLastHeap(const std::u16string& name) {
        const auto heaps = kernel().heapsOf(device->processByName(name));
        uint32_t used = 0;
        device::forEachHeapBlock(kernel(), heaps.back(), [&](const device::HeapBlockView& b) {
            used += (b.flags & 2) ? 0 : 1;
            return true;
        });
        return used;
    }
    uint32_t UserTime(const std::u16string& name, size_t thread) {
        return kernel().read32(kernel().threadsOf(device->processByName(name))[thread] +
                               kl::thread::kUserTime);
    }
    // What a dump would show: processes, threads with times, heaps, handles, windows.
    std::string Fingerprint() {
        std::lock_guard lock(kernel().mutex());
        std::string text;
        for (uint32_t p : kernel().processes()) {
            text += protocol::Utf16ToUtf8(NameOf(p)) + ":" + std::to_string(kernel().processId(p));
            for (uint32_t t : kernel().threadsOf(p))
                text += " " + std::to_string(kernel().read32(t + kl::thread::kKernelTime)) + "+" +
                        std::to_string(kernel().read32(t + kl::thread::kUserTime));
            for (uint32_t heap : kernel().heapsOf(p))
                text += " h" + std::to_string(kernel().read32(heap + kl::heap::kBlockCount));
            text += "\n";
        }
        text += "handles " + std::to_string(kernel().handleCount()) + ", windows " +
                std::to_string(services.windows().topLevelWindows().size());
        return text;
    }

    ScaledTimeSource clock{0.0};
    Profile profile;
    std::unique_ptr<Device> device;
    DeviceServices services;
    ActivityScheduler activity;
};

TEST(DeviceActivity, ProgramsStartWithTheirWindowsAndEndOnTheirSchedule) {
    const ProfileCopy copy(nlohmann::json::parse(kQuickActivity));
    LivingDevice living(copy.Folder());
    const std::set<uint32_t> booted = living.ProcessIds();
    std::set<uint32_t> appeared, vanished;
    std::set<uint32_t> previous = booted;
    bool balloonSeen = false;
    for (uint64_t at = 100; at <= 6000; at += 100) {
        living.LiveUntil(at);
        const std::set<uint32_t> now = living.ProcessIds();
        for (uint32_t id : now)
            if (!previous.count(id)) {
                appeared.insert(id);
                const uint32_t process = living.kernel().processById(id);
                EXPECT_EQ(living.NameOf(process), u"calc.exe");
                EXPECT_EQ(living.kernel().threadsOf(process).size(), 3u) << "the ROM's threads";
                bool window = false;
                for (uint32_t w : living.services.windows().topLevelWindows())
                    window |= living.services.windows().describe(w)->processId == id;
                EXPECT_TRUE(window) << "a started calculator shows its window";
            }
        for (uint32_t id : previous)
            if (!now.count(id)) {
                vanished.insert(id);
                EXPECT_FALSE(booted.count(id)) << "only what the activity started ends";
                for (uint32_t w : living.services.windows().topLevelWindows())
                    EXPECT_NE(living.services.windows().describe(w)->processId, id);
            }
        for (uint32_t w : living.services.windows().topLevelWindows())
            balloonSeen |= living.services.windows().describe(w)->className == u"Balloon";
        previous = now;
    }
    EXPECT_GE(appeared.size(), 5u) << "one a second from 0.5 s";
    EXPECT_GE(vanished.size(), 4u);
    EXPECT_TRUE(balloonSeen);
}

TEST(DeviceActivity, ALeakingHeapGrowsAndThreadTimesFollowTheirPhases) {
    const ProfileCopy copy(nlohmann::json::parse(kQuickActivity));
    LivingDevice living(copy.Folder());
    living.LiveUntil(1000);
    const uint32_t early = living.BlocksInUseOfLastHeap(u"pword.exe");
    living.LiveUntil(6000);
    // Blocks that do not leak live at most 0.3 s: at most 3 allocations of 3.
    EXPECT_GT(living.BlocksInUseOfLastHeap(u"pword.exe"), early + 9);

    // Phases of half a second: 900 per mille of user time, then none.
    const uint32_t atSix = living.UserTime(u"gwes.exe", 1);
    living.LiveUntil(6500);
    EXPECT_EQ(living.UserTime(u"gwes.exe", 1), atSix + 450) << "running";
    living.LiveUntil(6900);
    EXPECT_EQ(living.UserTime(u"gwes.exe", 1), atSix + 450) << "blocked";
    const uint32_t gwesThread =
        living.kernel().threadsOf(living.device->processByName(u"gwes.exe"))[1];
    EXPECT_EQ(living.kernel().read8(gwesThread + kl::thread::kWaitState), 1u);
}

TEST(DeviceActivity, OneSeedLivesOneDayHoweverTimeIsSteppedAndAnotherSeedAnother) {
    nlohmann::json activity = nlohmann::json::parse(kQuickActivity);
    const ProfileCopy copy(activity);
    LivingDevice jumped(copy.Folder());
    jumped.LiveUntil(5000);
    LivingDevice stepped(copy.Folder());
    for (uint64_t at = 37; at < 5000; at += 37)
        stepped.LiveUntil(at);
    stepped.LiveUntil(5000);
    EXPECT_EQ(jumped.Fingerprint(), stepped.Fingerprint());

    activity["seed"] = 8;
    const ProfileCopy other(activity);
    LivingDevice reseeded(other.Folder());
    reseeded.LiveUntil(5000);
    EXPECT_NE(jumped.Fingerprint(), reseeded.Fingerprint());
}

} // namespace
} // namespace kinglet::emulator
