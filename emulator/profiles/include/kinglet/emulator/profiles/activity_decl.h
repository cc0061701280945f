#pragma once
// What a profile's device does over time ("activity" in device.json): programs
// started and ended, heap blocks allocated and freed, handles opened and
// closed, windows created and destroyed, threads whose state and load change.
// Times are milliseconds of device time since boot; every range is drawn from
// the activity's seed, so one profile always lives the same day.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kinglet::emulator {

// A value drawn evenly from low to high (both included); one value when they are equal.
struct ActivityRange {
    uint32_t low = 0;
    uint32_t high = 0;
};

// When something recurs and how long each occurrence lasts.
struct ActivitySchedule {
    ActivityRange firstMs;  // the first occurrence after boot (default: one `every`)
    ActivityRange everyMs;  // from one occurrence to the next
    ActivityRange lastsMs;  // an occurrence's life: the program runs, the block is held...
    uint32_t leakOneIn = 0; // one occurrence in this many never ends (0: none)
};

// A program of the device's ROM (a process of the profile), started again and again.
struct ProgramActivity {
    std::u16string path; // "\\windows\\calc.exe"
    ActivitySchedule schedule;
};

// Blocks allocated and freed in a heap of its own that the process makes at
// the first occurrence, with `roomBytes` free for them.
struct HeapActivity {
    std::u16string process;
    uint32_t roomBytes = 0x10000;
    ActivityRange blocks{1, 1}; // allocated per occurrence
    ActivityRange sizeBytes{16, 16};
    ActivitySchedule schedule;
};

// Handles the process opens (a new object each) and closes again.
struct HandleActivity {
    std::u16string process;
    std::string type = "event"; // event, mutex, semaphore
    std::u16string name;
    ActivitySchedule schedule;
};

// A top-level window of one of the process's threads, shown and destroyed again.
struct WindowActivity {
    std::u16string process;
    uint32_t thread = 0; // index among the process's threads
    std::u16string className;
    std::u16string text;
    std::array<int32_t, 4> rect{0, 0, 100, 40}; // left, top, right, bottom
    ActivitySchedule schedule;
};

// One step of a thread's life: its state and load for a while.
struct ThreadPhase {
    ActivityRange forMs;
    std::string state = "blocked"; // running, runnable, blocked
    ActivityRange kernelPermille;
    ActivityRange userPermille;
};

// A thread of a process that goes through its phases in turn, over and over.
struct ThreadActivity {
    std::u16string process;
    uint32_t thread = 0;
    std::vector<ThreadPhase> phases;
};

struct ActivityDecl {
    uint64_t seed = 1;
    std::vector<ProgramActivity> programs;
    std::vector<HeapActivity> heaps;
    std::vector<HandleActivity> handles;
    std::vector<WindowActivity> windows;
    std::vector<ThreadActivity> threads;
};

} // namespace kinglet::emulator
