#pragma once
// Applies a profile's activity to a booted device at its device time: each
// pattern of the declaration is a chain of events (an occurrence, its end,
// the next occurrence), kept in one queue in order of device time and applied
// with the calls the boot uses (programs of the ROM, heap blocks, handles,
// windows, thread state and load). The same declaration and the same device
// history give the same events at the same device times.
//
// Not thread-safe: one thread advances the scheduler (ActivityRunner, or the
// caller of AdvanceTo); device state changes under the kernel's lock.

#include "kinglet/emulator/activity/activity_random.h"
#include "kinglet/emulator/profiles/activity_decl.h"
#include "kinglet/emulator/services/device_services.h"

#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <queue>
#include <string>
#include <vector>

namespace kinglet::emulator {

// How programs start and end: through the device's loader when it serves, on
// the kernel and the window manager directly otherwise (DirectProgramControl).
struct ProgramControl {
    // The new process's id, 0 when it could not start.
    std::function<uint32_t(const std::u16string& path)> start;
    std::function<void(uint32_t processId)> end;
};
ProgramControl DirectProgramControl(DeviceServices& services);

inline constexpr uint64_t kNoActivityEvent = std::numeric_limits<uint64_t>::max();

class ActivityScheduler {
public:
    ActivityScheduler(DeviceServices& services, const ActivityDecl& activity,
                      ProgramControl programs);
    ActivityScheduler(const ActivityScheduler&) = delete;
    ActivityScheduler& operator=(const ActivityScheduler&) = delete;

    // Applies every event due at or before `deviceTimeMs`, in time order.
    void AdvanceTo(uint64_t deviceTimeMs);
    // Device time of the next event, kNoActivityEvent when there is none.
    uint64_t NextEventMs() const;

private:
    struct Event {
        uint64_t atMs;
        uint64_t order; // ties keep the order in which events were scheduled
        std::function<void(uint64_t atMs)> apply;
    };
    struct Later {
        bool operator()(const Event& a, const Event& b) const {
            return a.atMs != b.atMs ? a.atMs > b.atMs : a.order > b.order;
        }
    };
    void At(uint64_t atMs, std::function<void(uint64_t atMs)> apply);
    // Calls occur(at, random) at the pattern's first occurrence and at every
    // next one after it.
    void Recur(const ActivitySchedule& schedule, ActivityRandom& random,
               std::function<void(uint64_t atMs)> occur, uint64_t atMs);
    void Start(uint64_t firstMs, const ActivitySchedule& schedule, ActivityRandom& random,
               std::function<void(uint64_t atMs)> occur);
    // The end of an occurrence that lasts, unless it leaks.
    void EndLater(uint64_t atMs, const ActivitySchedule& schedule, ActivityRandom& random,
                  std::function<void()> end);

    void StartProgram(size_t index, uint64_t atMs);
    void AllocateBlocks(size_t index, uint64_t atMs);
    void OpenHandle(size_t index, uint64_t atMs);
    void ShowWindow(size_t index, uint64_t atMs);
    void EnterPhase(size_t index, size_t phase, uint64_t atMs);

    // The running process of that name (the first), 0 when none runs.
    uint32_t RunningProcess(const std::u16string& name);
    // True while the process object still holds the process with that id.
    bool StillRuns(uint32_t process, uint32_t processId);
    uint32_t PatternHeap(size_t index, uint32_t process);

    DeviceServices& m_services;
    Kernel& m_kernel;
    const ActivityDecl m_activity;
    ProgramControl m_programs;
    std::priority_queue<Event, std::vector<Event>, Later> m_events;
    uint64_t m_nextOrder = 0;
    // One random stream per pattern, in the order of the declaration's lists.
    std::vector<ActivityRandom> m_programRandom, m_heapRandom, m_handleRandom, m_windowRandom,
        m_threadRandom;
    // The heap each heap pattern made, per process id.
    std::vector<std::map<uint32_t, uint32_t>> m_patternHeaps;
};

// Moves the device's clock on to `deviceTimeMs`, stopping at each event on the
// way to apply it then, so that thread times accrue at the loads of their
// phases: the device as it would be after living that long.
void AdvanceDeviceTime(ActivityScheduler* scheduler, Kernel& kernel, ScaledTimeSource& clock,
                       uint64_t deviceTimeMs);

} // namespace kinglet::emulator
