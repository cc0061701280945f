// The kernel's snapshot service (ceapi/snapshot.h).
#include "ceapi/snapshot.h"
#include "kinglet/emulator/core/call_support.h"
#include "kinglet/emulator/core/kernel_snapshot.h"
#include "kinglet/emulator/memory/slots.h"

using namespace kinglet::device;
namespace em = kinglet::emulator;
namespace err = ceapi::error;

// Returns the device address of a block that the caller owns and gives back with
// CeReleaseKernelSnapshot. The mutex is held from the time update to the final write, so the
// snapshot shows one state of the kernel.
CEAPI ceapi::Address CeTakeKernelSnapshot(uint32_t flags, uint32_t processId) {
    Runtime* runtime = enterCall();
    if (!runtime)
        return 0;
    auto& kernel = runtime->kernelObjects();
    std::lock_guard lock(kernel.mutex());
    // Has to run before the block is built, or the copy would miss this update.
    kernel.accrueThreadTimes();
    if (processId == 0)
        processId = currentThread().currentProcessId;
    const std::vector<uint8_t> block = buildKernelSnapshot(kernel, flags, processId);
    if (block.empty())
        return fail(err::kInvalidHandle, 0u);
    // In the caller's slot; a host thread without one gets shared space.
    const uint32_t slot = currentThread().currentSlotBase;
    // The search starts 64 KB into the slot: for a slot at 0x04000000 the range is 0x04010000 to
    // 0x05FF0000.
    const uint32_t low = slot ? slot + 0x00010000 : em::kSharedSpaceBase;
    const uint32_t high = slot ? slot + 0x01FF0000 : em::kKernelSpaceBase;
    const auto made = kernel.memory().allocate(0, static_cast<uint32_t>(block.size()),
                                               em::kMemPrivate, em::kPageReadWrite, low, high);
    if (made.error)
        return fail(err::kNotEnoughMemory, 0u);
    kernel.memory().writeRaw(made.address, block.data(), block.size());
    return made.address;
}

CEAPI int CeReleaseKernelSnapshot(ceapi::Address snapshot) {
    Runtime* runtime = enterCall();
    if (!runtime)
        return 0;
    auto& kernel = runtime->kernelObjects();
    std::lock_guard lock(kernel.mutex());
    uint32_t signature = 0;
    // The address must be readable, carry the signature and be the exact base of its allocation,
    // so a pointer into the middle of a block is refused.
    if (!kernel.memory().readRaw(snapshot, &signature, 4) ||
        signature != ceapi::kSnapshotSignature ||
        kernel.memory().query(snapshot).allocationBase != snapshot)
        return fail(err::kInvalidHandle, 0);
    // Clearing the signature first keeps a leftover copy from passing the check above.
    kernel.memory().writeWord(snapshot, 0);
    kernel.memory().release(snapshot);
    return 1;
}
