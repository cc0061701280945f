// Handles, events, waiting and critical sections (ceapi/sync.h).
#include "ceapi/fault.h"
#include "ceapi/memory.h"
#include "ceapi/sync.h"
#include "kinglet/emulator/core/call_support.h"
#include "kinglet/emulator/core/device_text.h"
#include "kinglet/emulator/core/emulated_thread.h"
#include "kinglet/emulator/memory/slots.h"

using namespace kinglet::device;
namespace kl = kinglet::emulator::kernel_layout;
namespace err = ceapi::error;

CEAPI int CloseHandle(ceapi::Handle object) {
    Runtime* runtime = enterCall();
    if (!runtime)
        return 0;
    auto& kernel = runtime->kernelObjects();
    std::lock_guard lock(kernel.mutex());
    // Pseudo handles have no table entry, so closing one succeeds and changes nothing.
    if (object >= ceapi::kFirstPseudoHandle && object <= ceapi::kLastPseudoHandle)
        return 1;
    if (kernel.closeHandle(object, currentProcessObject(*runtime)))
        return 1;
    // The handle of a process or thread that has ended went with its object;
    // closing it is still what its holder may do.
    if (runtime->exitCodeOf(object))
        return 1;
    return fail(err::kInvalidHandle, 0);
}

CEAPI ceapi::Handle CreateEventW(void*, int manualReset, int initialState, const char16_t* name) {
    Runtime* runtime = enterCall();
    if (!runtime)
        return 0;
    auto& kernel = runtime->kernelObjects();
    std::lock_guard lock(kernel.mutex());
    // The security argument is ignored. Two steps can fail, creating the event object and giving
    // the calling process a handle to it, and both are reported as lack of memory.
    const uint32_t event =
        kernel.createEvent(std::u16string(textView(name)), manualReset != 0, initialState != 0);
    const uint32_t handle = event ? kernel.createHandle(kinglet::emulator::HandleClass::Event,
                                                        event, currentProcessObject(*runtime))
                                  : 0;
    if (!handle)
        return fail(err::kNotEnoughMemory, 0u);
    return handle;
}

namespace {
int setSignalled(ceapi::Handle event, uint8_t signalled) {
    Runtime* runtime = enterCall();
    if (!runtime)
        return 0;
    {
        // The mutex is held just for the lookup and the write. It is released before waiters are
        // woken, because their tests in WaitForSingleObject lock the same mutex.
        auto& kernel = runtime->kernelObjects();
        std::lock_guard lock(kernel.mutex());
        const uint32_t object = kernel.objectOf(event, kl::kTypeEvent);
        if (!object)
            return fail(err::kInvalidHandle, 0);
        kernel.write8(object + kl::event::kSignalled, signalled);
    }
    EmulatedThread::notifyWaiters();
    return 1;
}
} // namespace

CEAPI int SetEvent(ceapi::Handle event) {
    return setSignalled(event, 1);
}
CEAPI int ResetEvent(ceapi::Handle event) {
    return setSignalled(event, 0);
}

// Picks a test that fits the kind of object and hands it to waitFor. The mutex is released before
// waiting; each test locks it again for itself, so other threads can signal or end the object
// meanwhile.
CEAPI uint32_t WaitForSingleObject(ceapi::Handle object, uint32_t milliseconds) {
    Runtime* runtime = enterCall();
    if (!runtime)
        return ceapi::kWaitFailed;
    auto& kernel = runtime->kernelObjects();
    std::function<bool()> ready;
    {
        std::lock_guard lock(kernel.mutex());
        if (const uint32_t event = kernel.objectOf(object, kl::kTypeEvent)) {
            // The event's address is remembered and compared on each run, so a handle that was
            // closed, or now names another event, ends the wait instead of reading a stale object.
            ready = [&kernel, event, object] {
                std::lock_guard inner(kernel.mutex());
                if (kernel.objectOf(object, kl::kTypeEvent) != event)
                    return true; // closed meanwhile
                if (!kernel.read8(event + kl::event::kSignalled))
                    return false;
                // Testing and clearing happen under one lock, so an auto-reset event releases one
                // waiter per signal: with two waiting, the first test to run clears the flag and
                // the second still sees 0.
                if (!kernel.read8(event + kl::event::kManualReset))
                    kernel.write8(event + kl::event::kSignalled, 0);
                return true;
            };
        } else if (kernel.processById(object) || runtime->exitCodeOf(object)) {
            // An object that has already ended is known by its recorded exit code. Ended threads
            // come through this branch too, and the result is right for them as well: no process
            // has that id, so the test is true at once.
            ready = [&kernel, object] {
                std::lock_guard inner(kernel.mutex());
                return kernel.processById(object) == 0;
            };
        } else if (kernel.threadById(object) || runtime->exitCodeOf(object)) {
            // Reached for threads that are still alive; the wait is over when the id can no longer
            // be found.
            ready = [&kernel, object] {
                std::lock_guard inner(kernel.mutex());
                return kernel.threadById(object) == 0;
            };
        } else {
            return fail(err::kInvalidHandle, ceapi::kWaitFailed);
        }
    }
    return EmulatedThread::waitFor(currentThread().control, ready, milliseconds)
               ? ceapi::kWaitObject0
               : ceapi::kWaitTimeout;
}

// A critical section's own words live in the caller's memory; its kernel
// record joins the kernel's list so that it can be listed like the platform's.
CEAPI void InitializeCriticalSection(ceapi::Address section) {
    Runtime* runtime = enterCall();
    if (!runtime)
        return;
    uint32_t record;
    {
        auto& kernel = runtime->kernelObjects();
        std::lock_guard lock(kernel.mutex());
        const uint32_t owner = currentProcessObject(*runtime);
        // The record gets the address resolved against the caller's slot base, so it doesn't
        // depend on which slot is current when the list is read. The table index is 0 if the
        // caller has no process object.
        record = kernel.createCriticalSection(
            kinglet::emulator::resolveSlotAlias(section, currentThread().currentSlotBase),
            static_cast<uint8_t>(owner ? kernel.tableIndex(owner) : 0));
    }
    // All words are overwritten, including owner and count, so a section must not be initialised
    // while a thread holds it.
    const ceapi::CriticalSection words{0, 0, record, 0, 0};
    ceapi::writeDevice(section, words);
}

CEAPI void DeleteCriticalSection(ceapi::Address section) {
    Runtime* runtime = enterCall();
    if (!runtime)
        return;
    // The kernel record is found through the number kept in the caller's memory, so the words must
    // be read before they are zeroed below.
    auto words = ceapi::readDevice<ceapi::CriticalSection>(section);
    {
        std::lock_guard lock(runtime->lock());
        runtime->kernelObjects().deleteCriticalSection(words.kernelRecord);
    }
    words = {};
    ceapi::writeDevice(section, words);
}

CEAPI void EnterCriticalSection(ceapi::Address section) {
    Runtime* runtime = enterCall();
    if (!runtime)
        return;
    const uint32_t self = currentThread().threadId;
    // Used as the wait's test: each run either takes the section or reports that it is busy.
    // Reading, deciding and writing back share one lock, so two threads can't both find it free.
    auto take = [runtime, section, self] {
        std::lock_guard lock(runtime->lock());
        auto words = ceapi::readDevice<ceapi::CriticalSection>(section);
        if (words.ownerThread != 0 && words.ownerThread != self) {
            ++words.contentions;
            ceapi::writeDevice(section, words);
            return false;
        }
        // The owner may enter again without blocking. Entering three times leaves lockCount at 3,
        // and three leaves are needed to free it.
        words.ownerThread = self;
        ++words.lockCount;
        ceapi::writeDevice(section, words);
        return true;
    };
    EmulatedThread::waitFor(currentThread().control, take, ceapi::kInfinite);
}

CEAPI void LeaveCriticalSection(ceapi::Address section) {
    Runtime* runtime = enterCall();
    if (!runtime)
        return;
    {
        std::lock_guard lock(runtime->lock());
        auto words = ceapi::readDevice<ceapi::CriticalSection>(section);
        // A thread that doesn't own the section changes nothing and wakes nobody.
        if (words.ownerThread != currentThread().threadId || words.lockCount == 0)
            return;
        // Going from 2 to 1 keeps the owner; only the step to 0 clears it and lets another
        // thread's test succeed.
        if (--words.lockCount == 0)
            words.ownerThread = 0;
        ceapi::writeDevice(section, words);
    }
    // Woken threads run their test again, so waking them while the section is still held by a
    // nested entry costs a retry and nothing more.
    EmulatedThread::notifyWaiters();
}
