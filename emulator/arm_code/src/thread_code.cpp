#include "kinglet/emulator/arm_code/thread_code.h"

#include "arm_runner.h"
#include "x86_runner.h"

namespace kinglet::emulator {
namespace {

// Deep enough: a wait reached through the program's loop and the core
// library's calls. A thread whose code calls less deep stops at its deepest.
constexpr size_t kDeepEnoughCalls = 5;
constexpr uint64_t kInstructionBudget = 1000;

// An x86 thread: the context words carry its registers (see ThreadContextWords).
std::optional<ThreadCodeStop> RunX86Thread(AddressSpace& memory, const ThreadCodeRun& run) {
    namespace x = x86_code;
    x::X86Runner runner(memory);
    for (const ThreadCodeRegion& region : run.code) {
        runner.AddCode({region.runAddress, region.size, region.deviceOffset});
    }
    runner.AddStack({run.stack.runAddress, run.stack.size, run.stack.deviceOffset});
    x::X86Registers start{};
    start[x::kEbp] = run.start[11];
    start[x::kEsp] = run.start[13];
    start[x::kEip] = run.start[15];
    start[x::kEFlags] = run.start[16];
    const auto result = runner.RunDeep(start, {kDeepEnoughCalls, kInstructionBudget});
    if (!result) {
        return std::nullopt;
    }
    const auto& r = result->registers;
    ThreadCodeStop stop;
    stop.registers = {r[x::kEax], r[x::kEbx], r[x::kEcx], r[x::kEdx], r[x::kEsi], r[x::kEdi]};
    stop.registers[11] = r[x::kEbp];
    stop.registers[13] = r[x::kEsp];
    stop.registers[15] = r[x::kEip];
    stop.registers[16] = r[x::kEFlags];
    stop.frames.push_back(r[x::kEip]);
    stop.frames.insert(stop.frames.end(), result->callSites.begin(), result->callSites.end());
    return stop;
}

std::optional<ThreadCodeStop> RunArmThread(AddressSpace& memory, const ThreadCodeRun& run) {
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

std::optional<ThreadCodeStop> RunThread(AddressSpace& memory, const ThreadCodeRun& run) {
    return run.x86 ? RunX86Thread(memory, run) : RunArmThread(memory, run);
}

} // namespace

ThreadCodeRunner UnicornThreadCodeRunner() {
    return RunThread;
}

} // namespace kinglet::emulator
