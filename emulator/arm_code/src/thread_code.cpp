#include "kinglet/emulator/arm_code/thread_code.h"

#include "arm_runner.h"

namespace kinglet::emulator {
namespace {

// Deep enough: a wait reached through the program's loop and the core
// library's calls. A thread whose code calls less deep stops at its deepest.
constexpr size_t kDeepEnoughCalls = 5;
constexpr uint64_t kInstructionBudget = 4000;

std::optional<ThreadCodeStop> RunThread(AddressSpace& memory, const ThreadCodeRun& run) {
    arm_code::ArmRunner runner(memory);
    for (const ThreadCodeRegion& region : run.code) {
        runner.AddCode({region.runAddress, region.size, region.deviceOffset});
    }
    runner.AddStack({run.stack.runAddress, run.stack.size, run.stack.deviceOffset});
    const auto result = runner.RunDeep(run.start, {kDeepEnoughCalls, kInstructionBudget});
    if (!result) {
        return std::nullopt;
    }
    ThreadCodeStop stop;
    stop.registers = result->registers;
    stop.frames.push_back(result->registers[arm_code::kPc]);
    stop.frames.insert(stop.frames.end(), result->callSites.begin(), result->callSites.end());
    return stop;
}

} // namespace

ThreadCodeRunner ArmThreadCodeRunner() {
    return RunThread;
}

} // namespace kinglet::emulator
