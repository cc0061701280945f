// The OS 5 call-stack service (ceapi/callstack.h): the frames of a thread from
// its saved context, innermost first.
#include "ceapi/callstack.h"
#include "ceapi/process.h"
#include "kinglet/emulator/core/call_support.h"
#include "kinglet/emulator/memory/slots.h"

#include <cstring>
#include <vector>

using namespace kinglet::device;
namespace em = kinglet::emulator;
namespace kl = kinglet::emulator::kernel_layout;
namespace err = ceapi::error;

namespace {

// A flag outside the low four bits makes the call fail with kInvalidParameter.
constexpr uint32_t kKnownFlags = 0xF;
constexpr uint32_t kMaxSkip = 65536;

constexpr uint32_t kMaxFrames = 64;
constexpr uint32_t kFramePointer = 11; // x86 keeps Ebp there
constexpr uint16_t kX86Architecture = 0;

// Where a Thumb return address's call stands: a 2-byte BLX register just
// before it, else a 4-byte BL or BLX.
uint32_t thumbCallSite(const em::AddressSpace& memory, uint32_t returnAddress) {
    uint16_t before = 0;
    memory.readRaw(returnAddress - 2, &before, sizeof before);
    return (before & 0xFF87u) == 0x4780u ? returnAddress - 2 : returnAddress - 4;
}

// Where an x86 return address's call stands: CALL rel32 (5 bytes), CALL
// through memory at a 32-bit address, alone (6) or indexed (7), CALL
// [Ebp+d8] (3) or CALL through a register (2); the return address less one
// when none fits.
uint32_t x86CallSite(const em::AddressSpace& memory, uint32_t returnAddress) {
    uint8_t b[7] = {}; // the 7 bytes before the return address
    memory.readRaw(returnAddress - 7, b, sizeof b);
    if (b[2] == 0xE8)
        return returnAddress - 5;
    if (b[1] == 0xFF && b[2] == 0x15)
        return returnAddress - 6;
    if (b[0] == 0xFF && b[1] == 0x14)
        return returnAddress - 7;
    if (b[4] == 0xFF && b[5] == 0x55)
        return returnAddress - 3;
    if (b[5] == 0xFF && (b[6] & 0xF8) == 0xD0)
        return returnAddress - 2;
    return returnAddress - 1;
}

// The frames the thread's saved context shows: the code it stopped in, then
// the callers. Code that keeps frame records (R11, or Ebp on x86, pointing at
// the saved one with the return address above it, inside the thread's stack)
// is walked record by record; otherwise the caller is the one its link
// register names.
std::vector<ceapi::ExtendedCallFrame> framesOf(Runtime& runtime, uint32_t thread) {
    auto& kernel = runtime.kernelObjects();
    std::lock_guard lock(kernel.mutex());
    uint32_t words[17] = {};
    kernel.memory().readRaw(thread + kl::thread::kContext, words, sizeof words);
    const uint32_t owner = kernel.read32(thread + kl::thread::kOwner);
    const uint32_t slot = owner ? kernel.slotBase(owner) : 0;
    const uint32_t ownerId = owner ? kernel.processId(owner) : 0;
    const uint32_t stackLow = kernel.read32(thread + kl::thread::kStackBase);
    const uint32_t stackHigh = stackLow + kernel.read32(thread + kl::thread::kStackSize);
    const bool x86 = runtime.facts().processorArchitecture == kX86Architecture;
    std::vector<ceapi::ExtendedCallFrame> frames;
    const uint32_t pc = words[15], lr = words[14], sp = words[13];
    if (pc)
        frames.push_back({em::resolveSlotAlias(pc, slot),
                          sp,
                          ownerId,
                          {words[0], words[1], words[2], words[3]}});
    auto inStack = [&](uint32_t record) {
        return record % 4 == 0 && record >= stackLow && record + 8 <= stackHigh;
    };
    uint32_t record = words[kFramePointer];
    if (pc && inStack(record)) {
        while (inStack(record) && frames.size() < kMaxFrames) {
            uint32_t saved[2] = {}; // the caller's R11, the return address
            if (!kernel.memory().readRaw(record, saved, sizeof saved) || saved[1] == 0)
                break;
            const uint32_t returnAddress =
                em::resolveSlotAlias(x86 ? saved[1] : saved[1] & ~1u, slot);
            uint32_t site = returnAddress - 4;
            if (x86)
                site = x86CallSite(kernel.memory(), returnAddress);
            else if (saved[1] & 1u)
                site = thumbCallSite(kernel.memory(), returnAddress);
            frames.push_back({site, record, ownerId, {}});
            if (saved[0] <= record)
                break; // a caller's record lies above its callee's
            record = saved[0];
        }
        return frames;
    }
    if (lr && lr != pc)
        frames.push_back({em::resolveSlotAlias(lr - 4, slot), sp, ownerId, {}});
    return frames;
}

} // namespace

CEAPI uint32_t GetThreadCallStack(ceapi::Handle thread, uint32_t maxFrames, void* frames,
                                  uint32_t flags, uint32_t skip) {
    Runtime* runtime = enterCall();
    if (!runtime)
        return 0;
    if (runtime->kernelObjects().osMajor() < 5)
        return fail(err::kCallNotImplemented, 0u);
    if ((flags & ~kKnownFlags) || skip > kMaxSkip || maxFrames == 0 || !frames)
        return fail(err::kInvalidParameter, 0u);
    const uint32_t object = threadObjectOf(*runtime, thread);
    if (!object)
        return fail(err::kInvalidParameter, 0u);
    const auto found = framesOf(*runtime, object);
    // Skipping exactly as many frames as exist is allowed and returns 0 without an error. Refusing
    // a larger skip also keeps the subtraction below from wrapping.
    if (found.size() < skip)
        return fail(err::kInvalidParameter, 0u);
    const size_t available = found.size() - skip;
    const size_t stored = std::min<size_t>(available, maxFrames);
    const bool tooMany = available > maxFrames && (flags & ceapi::kStackFailIfTooSmall);
    for (size_t i = 0; i < stored; ++i) {
        const auto& frame = found[skip + i];
        // The flag decides the element size, so the caller's array must hold maxFrames entries of
        // the matching frame type.
        if (flags & ceapi::kStackExtended)
            static_cast<ceapi::ExtendedCallFrame*>(frames)[i] = frame;
        else
            static_cast<ceapi::CallFrame*>(frames)[i] = {frame.returnAddress};
    }
    // The frames that fit are already stored here. With two frames found, maxFrames 1 and
    // kStackFailIfTooSmall, the result is 1 if kStackReturnOnError is set and 0 if not, both with
    // kInsufficientBuffer.
    if (tooMany) {
        setLastError(err::kInsufficientBuffer);
        return (flags & ceapi::kStackReturnOnError) ? static_cast<uint32_t>(stored) : 0;
    }
    return static_cast<uint32_t>(stored);
}
