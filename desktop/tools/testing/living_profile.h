// A profile that lives for the tests: a shipped profile copied with an
// activity of the test's choosing, and the activity setting of the emulators
// a test starts (the test presets keep devices still).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace kinglet::tools::testing {

// A calculator starts every 0.8 s and runs 0.9 to 1.5 s; pword.exe leaks
// one block in three of those it allocates every 100 ms; gwes.exe's second
// thread runs flat out for half a second, then blocks for half a second.
inline constexpr const char* kQuickActivity = R"({
  "seed": 11,
  "programs": [{"path": "\\windows\\calc.exe", "first": 300, "every": 800, "lasts": [900, 1500]}],
  "heaps": [{"process": "pword.exe", "room": 131072, "every": 100, "blocks": [1, 3],
             "size": [16, 64], "lasts": [50, 200], "leakOneIn": 3}],
  "threads": [{"process": "gwes.exe", "thread": 1,
               "phases": [{"for": 500, "state": "running", "load": {"user": 900}},
                          {"for": 500, "state": "blocked"}]}]
})";

// Copies the shipped profile `shipped` into `folder` with `activity` (JSON)
// in place of its own; returns the folder, for EmulatedDevice::Connect.
std::string WriteLivingProfile(const std::filesystem::path& folder, std::string_view shipped,
                               std::string_view activity);

// KINGLET_DEVICE_ACTIVITY set to `value` for the object's life.
class ActivitySetting {
public:
    explicit ActivitySetting(const char* value);
    ~ActivitySetting();
    ActivitySetting(const ActivitySetting&) = delete;
    ActivitySetting& operator=(const ActivitySetting&) = delete;

private:
    bool m_wasSet = false;
    std::string m_old;
};

} // namespace kinglet::tools::testing
