/*
 * Gives the platform calls their common entry step, their last-error store and the lookup of
 * kernel objects from handles. enterCall passes the thread's checkpoint, finds the installed
 * Runtime and brings the kernel's current process and thread up to date. The lookups take the
 * kernel's mutex themselves; it is recursive, so a caller may already hold it.
 */
#include "kinglet/emulator/core/call_support.h"

#include "ceapi/types.h"
#include "kinglet/emulator/core/emulated_thread.h"

#include <atomic>

namespace kinglet::device {

namespace kl = emulator::kernel_layout;

namespace {
// The device thread that the kernel's data page shows as running.
std::atomic<uint32_t> g_running{0};
std::atomic<uint32_t> g_runningProcess{0};

void followRunningThread(Runtime& runtime, const ThreadIdentity& self) {
    if (self.threadId == 0)
        return;
    // Both ids are compared because a callback changes the process while the thread stays the
    // same. A match skips the mutex and the kernel update.
    if (g_running.load() == self.threadId && g_runningProcess.load() == self.currentProcessId)
        return;
    auto& kernel = runtime.kernelObjects();
    std::lock_guard lock(kernel.mutex());
    const uint32_t process = kernel.processById(self.currentProcessId);
    const uint32_t thread = kernel.threadById(self.threadId);
    if (!process || !thread)
        return;
    kernel.setCurrent(process, thread);
    g_running = self.threadId;
    g_runningProcess = self.currentProcessId;
}
} // namespace

Runtime* enterCall() {
    ThreadIdentity& self = currentThread();
    if (self.control)
        self.control->checkpoint();
    Runtime* runtime = installedRuntime();
    if (!runtime) {
        self.lastError = ceapi::error::kCallNotImplemented;
        return nullptr;
    }
    followRunningThread(*runtime, self);
    return runtime;
}

void setLastError(uint32_t error) {
    ThreadIdentity& self = currentThread();
    self.lastError = error;
    Runtime* runtime = installedRuntime();
    // The identity has the error by now; without a device or a device thread, only the copy in the
    // thread object is left out.
    if (!runtime || self.threadId == 0)
        return;
    auto& kernel = runtime->kernelObjects();
    std::lock_guard lock(kernel.mutex());
    if (const uint32_t thread = kernel.threadById(self.threadId))
        kernel.write32(thread + kl::thread::kLastError, error);
}

uint32_t processObjectOf(Runtime& runtime, uint32_t handle) {
    auto& kernel = runtime.kernelObjects();
    std::lock_guard lock(kernel.mutex());
    // Inside a callback the pseudo handle means the process the thread runs in, not the one that
    // owns it.
    if (handle == ceapi::kCurrentProcess)
        return kernel.processById(currentThread().currentProcessId);
    return kernel.processById(handle);
}

uint32_t threadObjectOf(Runtime& runtime, uint32_t handle) {
    auto& kernel = runtime.kernelObjects();
    std::lock_guard lock(kernel.mutex());
    if (handle == ceapi::kCurrentThread)
        return kernel.threadById(currentThread().threadId);
    return kernel.threadById(handle);
}

uint32_t currentProcessObject(Runtime& runtime) {
    auto& kernel = runtime.kernelObjects();
    std::lock_guard lock(kernel.mutex());
    return kernel.processById(currentThread().currentProcessId);
}

} // namespace kinglet::device
