// What the ARM and x86 runners keep of a run: the calls not yet returned, the
// point it stopped at and, for a search for depth, the deepest point it passed
// with a frame set up, where a run short of its goal stops.
#pragma once

#include "arm_runner.h"
#include "unicorn_engine.h"

#include <cstdint>
#include <vector>

namespace kinglet::emulator::arm_code {

struct Call {
    uint32_t site;
    uint32_t returnAddress;
};

// Where the code was at one instruction: its registers, its calls (outermost
// first) and its stacks' bytes.
template <class Registers> struct RunPoint {
    Registers registers{};
    std::vector<Call> calls;
    std::vector<std::vector<uint8_t>> stacks;
};

// A search for depth at an instruction `depth` calls in: only a point deeper
// than the deepest so far is worth `frameSetUp()`; one with its frame set up
// is the new deepest, and ends the search (true) at the goal's depth. Short of
// it the point is kept in `deepest` (from `here()`) for a run that never gets
// deep enough.
template <class Point, class FrameSetUp, class Here>
bool ReachesDepth(size_t depth, size_t goalCalls, size_t& bestDepth, Point& deepest,
                  FrameSetUp frameSetUp, Here here) {
    if (depth <= bestDepth || !frameSetUp())
        return false;
    bestDepth = depth;
    if (depth >= goalCalls)
        return true;
    deepest = here();
    return false;
}

// What a run stopped at `point` gives: its registers and call sites
// (innermost first), with the stacks it wrote copied back to the device.
template <class Result, class Registers>
Result RunResultAt(AddressSpace& memory, const std::vector<Region>& stacks,
                   const RunPoint<Registers>& point) {
    WriteBack(memory, stacks, point.stacks);
    Result run{point.registers, {}};
    for (auto call = point.calls.rbegin(); call != point.calls.rend(); ++call) {
        run.callSites.push_back(call->site);
    }
    return run;
}

} // namespace kinglet::emulator::arm_code
