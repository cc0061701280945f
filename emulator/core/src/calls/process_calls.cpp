// Processes and threads (ceapi/process.h) over the kernel's objects.
#include "ceapi/process.h"
#include "kinglet/emulator/core/call_support.h"
#include "kinglet/emulator/core/device_paths.h"
#include "kinglet/emulator/core/device_text.h"
#include "kinglet/emulator/core/emulated_thread.h"
#include "kinglet/emulator/core/loader.h"

#include <thread>

using namespace kinglet::device;
namespace kl = kinglet::emulator::kernel_layout;
namespace err = ceapi::error;

namespace {

// The count lives in a single byte of the thread object. A suspend at 127 leaves the stored value
// at 127.
constexpr uint32_t kMaxSuspendCount = 127;

// Executables named without a folder are looked for in "\" and "\windows".
std::u16string programPath(Runtime& runtime, std::u16string_view name) {
    // Only the last path component is tested for a dot, so a dotted folder doesn't count as an
    // extension: "app" becomes "app.exe", while "app.bin" stays as it is.
    std::u16string wanted(name);
    if (deviceFileNameOf(wanted).find(u'.') == std::u16string_view::npos)
        wanted += u".exe";
    // An absolute path is returned without checking that the file exists; finding out is left to
    // the launch.
    if (isAbsoluteDevicePath(wanted))
        return wanted;
    // The root is tried before the Windows folder, so "app.exe" in both places resolves to
    // "\app.exe".
    for (std::u16string_view folder : {u"\\", u"\\windows"}) {
        std::u16string candidate = joinDevicePath(folder, wanted);
        if (runtime.hostFileOf(candidate))
            return candidate;
    }
    // With no match the root candidate is returned anyway, so the caller always has a definite
    // path to hand to the loader, which then reports the error.
    return joinDevicePath(u"\\", wanted);
}

// A new reference of the caller's process to an object's own handle.
uint32_t referenceFor(Runtime& runtime, uint32_t handle) {
    // Process and thread ids double as the objects' own handles here, which is why callers pass an
    // id and get the same number back. The result is 0 when the reference could not be added.
    // OpenProcess and OpenThread call this with the kernel mutex already held, so that mutex has
    // to be one its holder can lock again.
    auto& kernel = runtime.kernelObjects();
    std::lock_guard lock(kernel.mutex());
    return kernel.addReference(handle, currentProcessObject(runtime)) ? handle : 0;
}

uint32_t idOfThread(Runtime& runtime, uint32_t thread) {
    std::lock_guard lock(runtime.lock());
    return runtime.kernelObjects().threadId(thread);
}

// Ends a thread from outside: a device thread unwinds at its next call, a
// thread that runs no host code leaves the kernel's lists at once.
void endThread(Runtime& runtime, uint32_t threadId, uint32_t exitCode) {
    // A control exists only for threads the runtime drives itself. Those are merely asked to exit,
    // so the target may still be running when this returns.
    if (auto control = runtime.thread(threadId)) {
        control->requestExit(exitCode);
        // A thread that ends itself must not return to its caller, so it unwinds from here by
        // exception.
        if (threadId == currentThread().threadId)
            throw ThreadExit{exitCode};
        return;
    }
    // With no control nobody else will finish the job: the thread is removed, its code is stored
    // for later exitCodeOf lookups, and waiters are woken last so that their tests see it gone.
    runtime.kernel().endThread(threadId, exitCode);
    runtime.recordExit(threadId, exitCode);
    EmulatedThread::notifyWaiters();
}

// Shared by SuspendThread, ResumeThread and the two create calls, with delta +1 or -1. The result
// is the count before the change, or 0xFFFFFFFF on failure: suspending a running thread returns 0
// and stores 1, and resuming it returns 1 and stores 0.
uint32_t changeSuspendCount(uint32_t thread, int delta) {
    Runtime* runtime = enterCall();
    if (!runtime)
        return 0xFFFFFFFF;
    const uint32_t object = threadObjectOf(*runtime, thread);
    if (!object)
        return fail(err::kInvalidHandle, 0xFFFFFFFFu);
    auto& kernel = runtime->kernelObjects();
    uint32_t previous;
    {
        std::lock_guard lock(kernel.mutex());
        previous = kernel.read8(object + kl::thread::kSuspendCount);
        // Both ends are clamped, because the value goes back into a byte: resuming at 0 keeps 0
        // instead of wrapping to 255.
        uint32_t next = previous;
        if (delta > 0 && previous < kMaxSuspendCount)
            ++next;
        if (delta < 0 && previous > 0)
            --next;
        kernel.write8(object + kl::thread::kSuspendCount, static_cast<uint8_t>(next));
    }
    // The byte in the thread object is what the kernel's lists show; the control is what holds or
    // releases the host thread. A thread without a control has just the byte changed.
    if (auto control = runtime->thread(idOfThread(*runtime, object)))
        delta > 0 ? control->suspend() : control->resume();
    return previous;
}

} // namespace

CEAPI int CreateProcessW(const char16_t* imagePath, const char16_t* commandLine,
                         uint32_t creationFlags, ceapi::ProcessInformation* info) {
    Runtime* runtime = enterCall();
    if (!runtime)
        return 0;
    // An empty program name is refused even if a command line is given, because the program is
    // never taken from the command line.
    if (textLength(imagePath) == 0)
        return fail(err::kInvalidParameter, 0);
    const std::u16string path = programPath(*runtime, textView(imagePath));
    // The program starts suspended so that the caller's handles exist before it
    // can run (and end); it is let go afterwards unless it was asked for so.
    const Loader::Launch launched = runtime->loader().launch(path, textView(commandLine), true);
    if (launched.error)
        return fail(launched.error, 0);
    // The info block is optional. When present, it receives two references that belong to the
    // caller, who closes each with CloseHandle. Without it no references are made.
    if (info) {
        info->processId = launched.processId;
        info->threadId = launched.threadId;
        info->process = referenceFor(*runtime, launched.processId);
        info->thread = referenceFor(*runtime, launched.threadId);
    }
    // The launch left the new thread with a suspend count, and this takes it back. It has to come
    // after the block above: a short program could otherwise end before references to its process
    // and thread were taken.
    if (!(creationFlags & ceapi::kCreateSuspended))
        changeSuspendCount(launched.threadId, -1);
    return 1;
}

// The access mask and inherit flag are ignored. The lock spans both the lookup and the new
// reference, so the process can't disappear between them.
CEAPI ceapi::Handle OpenProcess(uint32_t, int, uint32_t processId) {
    Runtime* runtime = enterCall();
    if (!runtime)
        return 0;
    auto& kernel = runtime->kernelObjects();
    std::lock_guard lock(kernel.mutex());
    if (!kernel.processById(processId))
        return fail(err::kInvalidParameter, 0u);
    return referenceFor(*runtime, processId);
}

// Works like OpenProcess, with the id looked up among threads; a process id is not accepted here
// unless it also names a thread.
CEAPI ceapi::Handle OpenThread(uint32_t, int, uint32_t threadId) {
    Runtime* runtime = enterCall();
    if (!runtime)
        return 0;
    auto& kernel = runtime->kernelObjects();
    std::lock_guard lock(kernel.mutex());
    if (!kernel.threadById(threadId))
        return fail(err::kInvalidParameter, 0u);
    return referenceFor(*runtime, threadId);
}

CEAPI int TerminateProcess(ceapi::Handle process, uint32_t exitCode) {
    Runtime* runtime = enterCall();
    if (!runtime)
        return 0;
    const uint32_t object = processObjectOf(*runtime, process);
    if (!object)
        return fail(err::kInvalidHandle, 0);
    uint32_t processId;
    {
        // The id is copied out under the lock, and the lock is released before the loader is
        // called.
        std::lock_guard lock(runtime->lock());
        // The process at table index 0 can't be terminated through this call; the attempt fails
        // with access denied.
        if (runtime->kernelObjects().tableIndex(object) == 0)
            return fail(err::kAccessDenied, 0);
        processId = runtime->kernelObjects().processId(object);
    }
    runtime->loader().terminate(processId, exitCode);
    return 1;
}

CEAPI int TerminateThread(ceapi::Handle thread, uint32_t exitCode) {
    Runtime* runtime = enterCall();
    if (!runtime)
        return 0;
    const uint32_t object = threadObjectOf(*runtime, thread);
    if (!object)
        return fail(err::kInvalidHandle, 0);
    // If the handle names the calling thread, endThread throws and the return below is never
    // reached.
    endThread(*runtime, idOfThread(*runtime, object), exitCode);
    return 1;
}

namespace {
// Looks for a live object first and for a recorded exit code second. The order lets a handle keep
// answering after its object has gone: kStillActive while it runs, then the stored code.
int exitCodeOf(uint32_t handle, uint32_t* exitCode, bool isProcess) {
    Runtime* runtime = enterCall();
    if (!runtime)
        return 0;
    if (!exitCode)
        return fail(err::kInvalidParameter, 0);
    const uint32_t object =
        isProcess ? processObjectOf(*runtime, handle) : threadObjectOf(*runtime, handle);
    if (object) {
        *exitCode = ceapi::kStillActive;
        return 1;
    }
    // Reached when no live object matches. The record is kept by handle value, so a holder can
    // still ask after the end.
    if (auto code = runtime->exitCodeOf(handle)) {
        *exitCode = *code;
        return 1;
    }
    return fail(err::kInvalidHandle, 0);
}
} // namespace

CEAPI int GetExitCodeProcess(ceapi::Handle process, uint32_t* exitCode) {
    return exitCodeOf(process, exitCode, true);
}

CEAPI int GetExitCodeThread(ceapi::Handle thread, uint32_t* exitCode) {
    return exitCodeOf(thread, exitCode, false);
}

CEAPI void ExitProcess(uint32_t exitCode) {
    // The loader ends the process first, then the throw unwinds the calling thread. Without an
    // installed runtime just the throw happens, so this never returns to the caller.
    if (Runtime* runtime = installedRuntime())
        runtime->loader().exitCurrentProcess(exitCode);
    throw ThreadExit{exitCode};
}

// The exception carries the code up to whoever catches it at the thread's base, running
// destructors on the way. Code between must not swallow ThreadExit.
CEAPI void ExitThread(uint32_t exitCode) {
    throw ThreadExit{exitCode};
}

CEAPI ceapi::Handle CreateThread(ceapi::ThreadRoutine routine, void* parameter,
                                 uint32_t creationFlags, uint32_t* threadId) {
    Runtime* runtime = enterCall();
    if (!runtime)
        return 0;
    if (!routine)
        return fail(err::kInvalidParameter, 0u);
    // The thread is created under the caller's ownerProcessId, a separate field from the
    // currentProcessId that GetCurrentProcessId reports. Routine and parameter are captured by
    // value, since the thread outlives this call's arguments.
    uint32_t error = 0;
    // Started suspended, like a new program, so that its handle exists first.
    const uint32_t id = runtime->loader().startThread(
        currentThread().ownerProcessId, [routine, parameter] { return routine(parameter); },
        reinterpret_cast<uintptr_t>(routine), true, &error);
    if (!id)
        return fail(error, 0u);
    // The id is stored before the thread is released, so a routine that reads the same variable
    // finds it filled in.
    if (threadId)
        *threadId = id;
    const uint32_t handle = referenceFor(*runtime, id);
    // When the caller asked for a suspended thread, the starting count stays and a later
    // ResumeThread lets it go.
    if (!(creationFlags & ceapi::kCreateSuspended))
        changeSuspendCount(id, -1);
    return handle;
}

CEAPI uint32_t SuspendThread(ceapi::Handle thread) {
    return changeSuspendCount(thread, +1);
}
CEAPI uint32_t ResumeThread(ceapi::Handle thread) {
    return changeSuspendCount(thread, -1);
}

CEAPI int CeSetThreadPriority(ceapi::Handle thread, int priority) {
    Runtime* runtime = enterCall();
    if (!runtime)
        return 0;
    // Lower numbers are higher priorities, from 0 down to kLowestPriority; the check comes before
    // the value is narrowed to a byte.
    if (priority < 0 || priority > ceapi::kLowestPriority)
        return fail(err::kInvalidParameter, 0);
    const uint32_t object = threadObjectOf(*runtime, thread);
    if (!object)
        return fail(err::kInvalidHandle, 0);
    auto& kernel = runtime->kernelObjects();
    std::lock_guard lock(kernel.mutex());
    kernel.write8(object + kl::thread::kPriority, static_cast<uint8_t>(priority));
    kernel.write8(object + kl::thread::kBasePriority, static_cast<uint8_t>(priority));
    // The calling thread also keeps its priority in its own state, which has to follow the kernel
    // object when a thread changes itself.
    if (idOfThread(*runtime, object) == currentThread().threadId)
        currentThread().priority = priority;
    return 1;
}

CEAPI int CeGetThreadPriority(ceapi::Handle thread) {
    Runtime* runtime = enterCall();
    if (!runtime)
        return ceapi::kThreadPriorityError;
    const uint32_t object = threadObjectOf(*runtime, thread);
    if (!object)
        return fail(err::kInvalidHandle, ceapi::kThreadPriorityError);
    std::lock_guard lock(runtime->lock());
    return runtime->kernelObjects().read8(object + kl::thread::kPriority);
}

// Maps the eight levels onto the end of the full range: level 3 becomes 248 + 3 = 251. The level
// is checked here, because an out-of-range one could still give a number that CeSetThreadPriority
// accepts.
CEAPI int SetThreadPriority(ceapi::Handle thread, int level) {
    if (level < 0 || level >= ceapi::kPriorityLevels)
        return fail(err::kInvalidParameter, 0);
    return CeSetThreadPriority(thread, ceapi::kFirstLevelPriority + level);
}

// Priorities above the eight levels (below 248) read as the highest level.
CEAPI int GetThreadPriority(ceapi::Handle thread) {
    // The error value is passed through before any arithmetic, or it would be taken for a
    // priority. Otherwise 251 gives level 3, and 100 gives 0.
    const int priority = CeGetThreadPriority(thread);
    if (priority == ceapi::kThreadPriorityError)
        return priority;
    return priority < ceapi::kFirstLevelPriority ? 0 : priority - ceapi::kFirstLevelPriority;
}

CEAPI int GetThreadContext(ceapi::Handle thread, ceapi::ThreadContext* context) {
    Runtime* runtime = enterCall();
    if (!runtime)
        return 0;
    if (!context)
        return fail(err::kInvalidParameter, 0);
    const uint32_t object = threadObjectOf(*runtime, thread);
    if (!object)
        return fail(err::kInvalidHandle, 0);
    // The saved context is 17 consecutive words: r0 to r12, then sp, lr, pc and psr. They are read
    // in one go under the lock and copied out by index afterwards, so a change to the stored
    // layout must be matched below.
    uint32_t words[17] = {};
    {
        std::lock_guard lock(runtime->lock());
        runtime->memory().readRaw(object + kl::thread::kContext, words, sizeof words);
    }
    for (int r = 0; r < 13; ++r)
        context->r[r] = words[r];
    context->sp = words[13];
    context->lr = words[14];
    context->pc = words[15];
    context->psr = words[16];
    return 1;
}

CEAPI uint32_t GetCurrentProcessId() {
    return currentThread().currentProcessId;
}
CEAPI uint32_t GetCurrentThreadId() {
    return currentThread().threadId;
}
// This and GetCurrentThread return fixed pseudo handles, so no reference is taken.
CEAPI ceapi::Handle GetCurrentProcess() {
    return ceapi::kCurrentProcess;
}
CEAPI ceapi::Handle GetCurrentThread() {
    return ceapi::kCurrentThread;
}

CEAPI uint32_t GetLastError() {
    return currentThread().lastError;
}
CEAPI void SetLastError(uint32_t error) {
    kinglet::device::setLastError(error);
}

CEAPI void Sleep(uint32_t milliseconds) {
    enterCall();
    // A thread with a control sleeps through it, so the runtime takes part in the pause. Other
    // host threads use the standard library, where zero means giving up the rest of the time
    // slice.
    if (EmulatedThread* self = currentThread().control) {
        self->sleep(milliseconds);
        return;
    }
    if (milliseconds == 0)
        std::this_thread::yield();
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}
