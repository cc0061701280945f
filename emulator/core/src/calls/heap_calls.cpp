// Process heaps and compaction (ceapi/heap.h).
#include "ceapi/heap.h"
#include "ceapi/toolhelp.h"
#include "kinglet/emulator/core/call_support.h"
#include "kinglet/emulator/core/heap_blocks.h"
#include "kinglet/emulator/memory/slots.h"

#include <vector>

using namespace kinglet::device;
namespace em = kinglet::emulator;
namespace kl = kinglet::emulator::kernel_layout;
namespace err = ceapi::error;

namespace {

constexpr uint32_t kDefaultHeapRoom = 0x10000;

// A heap of the caller's current process, or 0.
uint32_t ownHeap(Runtime& runtime, uint32_t heap) {
    auto& kernel = runtime.kernelObjects();
    const uint32_t process = currentProcessObject(runtime);
    if (!process)
        return 0;
    // The handle comes from the caller, so it is matched against the process's list before
    // anything reads heap fields through it.
    for (uint32_t h : kernel.heapsOf(process))
        if (h == heap)
            return h;
    return 0;
}

// The default heap is the first one in the process's list; the result is 0 when the process is
// unknown or has no heap.
uint32_t defaultHeap(Runtime& runtime) {
    const uint32_t process = currentProcessObject(runtime);
    if (!process)
        return 0;
    const auto heaps = runtime.kernelObjects().heapsOf(process);
    return heaps.empty() ? 0 : heaps.front();
}

// Heap blocks are handed out as addresses in the caller's terms (slot 0).
uint32_t shown(uint32_t address) {
    // For a caller in slot 0x08000000, 0x08031020 is shown as 0x00031020. Addresses in other slots
    // stay absolute, and so do those of a caller whose slot base is 0.
    const uint32_t slot = currentThread().currentSlotBase;
    return slot && em::slotBaseOf(address) == slot ? address - slot : address;
}

} // namespace

CEAPI ceapi::Handle GetProcessHeap() {
    Runtime* runtime = enterCall();
    if (!runtime)
        return 0;
    std::lock_guard lock(runtime->lock());
    return defaultHeap(*runtime);
}

CEAPI ceapi::Handle HeapCreate(uint32_t, uint32_t initialSize, uint32_t) {
    Runtime* runtime = enterCall();
    if (!runtime)
        return 0;
    std::lock_guard lock(runtime->lock());
    const uint32_t process = currentProcessObject(*runtime);
    if (!process)
        return fail(err::kInvalidHandle, 0u);
    // The heap starts as one free block of at least 64 KB: a request for 0x4000 gets 0x10000, one
    // for 0x20000 keeps its size. The first and third arguments of the call have no effect.
    const em::Kernel::HeapBlock room{std::max(initialSize, kDefaultHeapRoom), ceapi::kHeapEntryFree,
                                     0};
    const uint32_t heap = runtime->kernelObjects().createHeap(process, false, std::span(&room, 1));
    return heap ? heap : fail(err::kNotEnoughMemory, 0u);
}

CEAPI int HeapDestroy(ceapi::Handle heap) {
    Runtime* runtime = enterCall();
    if (!runtime)
        return 0;
    std::lock_guard lock(runtime->lock());
    auto& kernel = runtime->kernelObjects();
    const uint32_t process = currentProcessObject(*runtime);
    // The default heap is refused like a foreign handle, because GetProcessHeap, LocalAlloc and
    // LocalFree rely on it.
    if (!ownHeap(*runtime, heap) || heap == defaultHeap(*runtime))
        return fail(err::kInvalidHandle, 0);
    // Unlink it from the process's heap list, then give its region back.
    uint32_t link = process + kl::process::kHeapList;
    // link is the address of the word that points at the current heap: first the list head in the
    // process object, then the next field of each heap passed. One write to that word therefore
    // removes a first, middle or last heap alike.
    while (kernel.read32(link) && kernel.read32(link) != heap)
        link = kernel.read32(link) + kl::heap::kNext;
    // The next pointer lies inside the heap itself, so it must be read before the region is
    // released.
    kernel.write32(link, kernel.read32(heap + kl::heap::kNext));
    runtime->memory().release(heap);
    return 1;
}

CEAPI ceapi::Address HeapAlloc(ceapi::Handle heap, uint32_t flags, uint32_t bytes) {
    Runtime* runtime = enterCall();
    if (!runtime)
        return 0;
    std::lock_guard lock(runtime->lock());
    if (!ownHeap(*runtime, heap))
        return fail(err::kInvalidHandle, 0u);
    const uint32_t block = allocateHeapBlock(runtime->kernelObjects(), heap, bytes);
    if (!block)
        return fail(err::kNotEnoughMemory, 0u);
    // Exactly the requested bytes are cleared; without the flag this call does not clear the
    // block.
    if (flags & ceapi::kHeapZeroMemory) {
        const std::vector<uint8_t> zeros(bytes, 0);
        runtime->memory().writeRaw(block, zeros.data(), zeros.size());
    }
    return shown(block);
}

CEAPI int HeapFree(ceapi::Handle heap, uint32_t, ceapi::Address block) {
    Runtime* runtime = enterCall();
    if (!runtime)
        return 0;
    std::lock_guard lock(runtime->lock());
    if (!ownHeap(*runtime, heap))
        return fail(err::kInvalidHandle, 0);
    // Reverses shown(): a slot-0 address gets the caller's slot base back before the block is
    // looked up.
    const uint32_t data = em::resolveSlotAlias(block, currentThread().currentSlotBase);
    return freeHeapBlock(runtime->kernelObjects(), heap, data) ? 1
                                                               : fail(err::kInvalidParameter, 0);
}

CEAPI uint32_t HeapCompact(ceapi::Handle heap, uint32_t) {
    Runtime* runtime = enterCall();
    if (!runtime)
        return 0;
    std::lock_guard lock(runtime->lock());
    auto& kernel = runtime->kernelObjects();
    // Compaction accepts heaps of other processes too, unlike HeapAlloc and HeapFree, which insist
    // on one of the caller's own.
    if (!isHeap(kernel, heap))
        return fail(err::kInvalidHandle, 0u);
    const uint32_t largest = compactHeap(kernel, heap);
    // An invalid handle also returns 0, so the last error is cleared to let the caller tell a heap
    // with no free room from a failure.
    if (largest == 0)
        setLastError(0);
    return largest;
}

CEAPI void CompactAllHeaps() {
    Runtime* runtime = enterCall();
    if (!runtime)
        return;
    std::lock_guard lock(runtime->lock());
    auto& kernel = runtime->kernelObjects();
    if (kernel.osMajor() < 5) {
        setLastError(err::kCallNotImplemented);
        return;
    }
    // The lock is held over the whole walk, so the process and heap lists cannot change between
    // steps.
    for (uint32_t process : kernel.processes())
        for (uint32_t heap : kernel.heapsOf(process))
            compactHeap(kernel, heap);
}

CEAPI ceapi::Address LocalAlloc(uint32_t flags, uint32_t bytes) {
    Runtime* runtime = enterCall();
    if (!runtime)
        return 0;
    uint32_t heap;
    {
        // The lock is let go before HeapAlloc, which begins with its own checkpoint; a thread
        // stopped there while holding it would block the other calls. If there is no default heap,
        // HeapAlloc gets 0 and fails with kInvalidHandle.
        std::lock_guard lock(runtime->lock());
        heap = defaultHeap(*runtime);
    }
    // Only the zero-fill flag is carried over; other LocalAlloc flags are dropped.
    return HeapAlloc(heap, (flags & ceapi::kLocalZeroInit) ? ceapi::kHeapZeroMemory : 0, bytes);
}

CEAPI ceapi::Address LocalFree(ceapi::Address block) {
    Runtime* runtime = enterCall();
    if (!runtime)
        return block;
    uint32_t heap;
    {
        std::lock_guard lock(runtime->lock());
        heap = defaultHeap(*runtime);
    }
    // Success is 0 and failure is the block itself, the reverse of HeapFree. For block 0 the
    // return value is 0 either way.
    return HeapFree(heap, 0, block) ? 0 : block;
}
