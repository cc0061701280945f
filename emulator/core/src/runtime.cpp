/*
 * Holds what the device calls share: the kernel bridge, the loader, the live threads, exit codes
 * and process exit listeners. The last three are guarded by m_tablesMutex, which is released
 * before a thread is asked to stop or a listener runs. One runtime at a time can be installed as
 * the global one, and a runtime being destroyed stops its threads before it uninstalls itself.
 */
#include "kinglet/emulator/core/runtime.h"

#include "kinglet/emulator/core/device_paths.h"
#include "kinglet/emulator/core/emulated_thread.h"
#include "kinglet/emulator/core/kernel_bridge.h"
#include "kinglet/emulator/core/loader.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace kinglet::device {

namespace {
std::atomic<Runtime*> g_runtime{nullptr};
}

Runtime* installedRuntime() {
    return g_runtime.load();
}
void installRuntime(Runtime* runtime) {
    g_runtime.store(runtime);
}

Runtime::Runtime(emulator::Kernel& kernel, DeviceFacts facts, FileResolver files)
    : m_kernelObjects(kernel), m_facts(std::move(facts)), m_kernel(makeKernelBridge(kernel)),
      m_resolver(std::move(files)), m_loader(std::make_unique<Loader>(*this)) {
    // The kernel's version replaces what the caller's facts say, so the two agree.
    m_facts.osMajor = kernel.osMajor();
    m_facts.osMinor = kernel.config().osMinor;
}

Runtime::~Runtime() {
    // Threads use this object until they leave the table, so they are asked to stop before
    // anything is torn down.
    stopAllThreads(2000);
    if (installedRuntime() == this)
        installRuntime(nullptr);
}

std::optional<std::filesystem::path> Runtime::hostFileOf(std::u16string_view devicePath) const {
    // Paths that are relative or contain . or .. components do not reach the resolver.
    if (!m_resolver || !isPlainDevicePath(devicePath))
        return std::nullopt;
    return m_resolver(devicePath);
}

void Runtime::addThread(std::shared_ptr<EmulatedThread> thread) {
    std::lock_guard lock(m_tablesMutex);
    // The id is read before the pointer moves, since std::move alone moves nothing; an equal id
    // replaces the old entry.
    m_threads[thread->threadId()] = std::move(thread);
}

std::shared_ptr<EmulatedThread> Runtime::thread(uint32_t threadId) const {
    std::lock_guard lock(m_tablesMutex);
    auto it = m_threads.find(threadId);
    return it == m_threads.end() ? nullptr : it->second;
}

std::vector<std::shared_ptr<EmulatedThread>> Runtime::threadsOf(uint32_t processId) const {
    std::lock_guard lock(m_tablesMutex);
    std::vector<std::shared_ptr<EmulatedThread>> out;
    for (const auto& [id, thread] : m_threads)
        if (thread->processId() == processId)
            out.push_back(thread);
    return out;
}

void Runtime::removeThread(uint32_t threadId) {
    std::lock_guard lock(m_tablesMutex);
    m_threads.erase(threadId);
}

// Thread and process ids share this table, and a later code for the same id replaces the earlier
// one.
void Runtime::recordExit(uint32_t id, uint32_t exitCode) {
    std::lock_guard lock(m_tablesMutex);
    m_exitCodes[id] = exitCode;
}

std::optional<uint32_t> Runtime::exitCodeOf(uint32_t id) const {
    std::lock_guard lock(m_tablesMutex);
    auto it = m_exitCodes.find(id);
    if (it == m_exitCodes.end())
        return std::nullopt;
    return it->second;
}

void Runtime::addProcessExitListener(ProcessExitListener listener) {
    std::lock_guard lock(m_tablesMutex);
    m_exitListeners.push_back(std::move(listener));
}

void Runtime::notifyProcessExit(uint32_t processId) {
    std::vector<ProcessExitListener> listeners;
    {
        std::lock_guard lock(m_tablesMutex);
        // Working from a copy lets a listener register another without deadlock; the new one is
        // first called at the next exit.
        listeners = m_exitListeners;
    }
    for (auto& listener : listeners)
        listener(processId);
}

// Asks each listed thread once, then checks the table about every millisecond until it is empty or
// the time is up. The caller is not told which of the two happened.
void Runtime::stopAllThreads(uint32_t milliseconds) {
    std::vector<std::shared_ptr<EmulatedThread>> all;
    {
        std::lock_guard lock(m_tablesMutex);
        for (const auto& [id, thread] : m_threads)
            all.push_back(thread);
    }
    for (auto& thread : all)
        thread->requestExit(0);
    // A thread leaves the table as the last thing it does for the device.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (std::chrono::steady_clock::now() < deadline) {
        {
            std::lock_guard lock(m_tablesMutex);
            if (m_threads.empty())
                return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

} // namespace kinglet::device
