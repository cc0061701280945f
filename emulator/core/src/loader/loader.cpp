/*
 * Starts device processes and threads and loads their libraries, pairing the kernel's bookkeeping
 * with images mapped into the host. A record per process holds its executable, its libraries and
 * how it is ending; the table of records is kept under the runtime's device lock, which is let go
 * around library entry calls and waits for threads. When the main thread of a launched process
 * ends, its finish callback makes the detach calls, stops the other threads and drops the record.
 */
#include "kinglet/emulator/core/loader.h"

#include "ceapi/types.h"
#include "kinglet/emulator/core/coredll_exports.h"
#include "kinglet/emulator/core/device_paths.h"
#include "kinglet/emulator/core/emulated_thread.h"
#include "kinglet/emulator/core/runtime.h"
#include "kinglet/emulator/memory/slots.h"
#include "kinglet/protocol/text.h"

#include <algorithm>

namespace kinglet::device {

namespace {

constexpr uint32_t kStopWaitMs = 2000;

// Lets go of the device lock while device code runs, and takes it back.
class Unlocked {
public:
    explicit Unlocked(std::unique_lock<std::recursive_mutex>& lock) : m_lock(lock) {
        // The mutex is recursive and this gives up one level, so the thread must hold it just
        // once, or other threads stay shut out.
        m_lock.unlock();
    }
    // Runs too when a ThreadExit passes through, so the outer unique_lock again owns what it will
    // release.
    ~Unlocked() { m_lock.lock(); }
    Unlocked(const Unlocked&) = delete;
    Unlocked& operator=(const Unlocked&) = delete;

private:
    std::unique_lock<std::recursive_mutex>& m_lock;
};

bool isCoreLibraryName(std::u16string_view name) {
    const std::u16string_view file = deviceFileNameOf(name);
    return protocol::EqualsDeviceName(file, kCoreLibraryName) ||
           protocol::EqualsDeviceName(file, u"coredll");
}

// A library name without an extension means a ".dll".
std::u16string withDefaultExtension(std::u16string_view name) {
    std::u16string out(name);
    // The dot is looked for in the file name alone: \v1.0\net still becomes \v1.0\net.dll.
    if (deviceFileNameOf(out).find(u'.') == std::u16string_view::npos)
        out += u".dll";
    return out;
}

} // namespace

// One library in one process. Its entry goes when references falls to zero, when its attach call
// refuses, or when the process ends.
struct Loader::Library {
    std::u16string path;
    std::unique_ptr<DeviceImage> image;
    uint32_t module = 0;
    uint32_t references = 0;
    bool threadCalls = true;
};

struct Loader::Process {
    uint32_t id = 0;
    std::u16string path;
    std::unique_ptr<DeviceImage> image; // null for a process that runs no host code
    uint32_t imageModule = 0;
    uint32_t mainThreadId = 0;
    std::vector<std::unique_ptr<Library>> libraries; // in load order
    // Set once teardown has begun; startThread refuses from then on.
    bool ending = false;
    // Ended by terminate(), so the libraries get no process detach calls.
    bool terminated = false;
    // Once set, it takes the place of the code the main thread returns.
    std::optional<uint32_t> exitCode;
};

Loader::Loader(Runtime& runtime) : m_runtime(runtime) {}
Loader::~Loader() = default;

// Call with the device lock held; the pointer lasts until endProcess takes the record out.
Loader::Process* Loader::process(uint32_t processId) {
    auto it = m_processes.find(processId);
    return it == m_processes.end() ? nullptr : it->second.get();
}

// Libraries can be loaded into any process of the device (a callback into a
// profile's process does so); such a process gets a record on first use.
Loader::Process& Loader::processRecord(uint32_t processId) {
    auto& slot = m_processes[processId];
    if (!slot) {
        slot = std::make_unique<Process>();
        slot->id = processId;
        slot->path = m_runtime.kernel().processPath(processId);
    }
    return *slot;
}

Loader::Library* Loader::library(Process& owner, uint32_t module) {
    for (auto& lib : owner.libraries)
        if (lib->module == module)
            return lib.get();
    return nullptr;
}

bool Loader::runsHostCode(uint32_t processId) {
    std::lock_guard lock(m_runtime.lock());
    Process* p = process(processId);
    return p && p->image;
}

// Opens the image before taking the lock, has the kernel place the process, then stores the record
// and starts the main thread under the lock. A failure before that leaves no record.
Loader::Launch Loader::launch(std::u16string_view devicePath, std::u16string_view commandLine,
                              bool suspended) {
    Launch result;
    auto host = m_runtime.hostFileOf(devicePath);
    if (!host) {
        result.error = ceapi::error::kFileNotFound;
        return result;
    }
    auto image = DeviceImage::open(*host, &result.error);
    const ceapi::ProgramEntry entry = image ? image->programEntry() : nullptr;
    if (!entry) {
        // A file that is no shared object, or one without a program entry, goes to the ROM starter
        // if one is set; a missing file does not.
        if ((image || result.error == ceapi::error::kBadExeFormat) && m_romStarter) {
            std::lock_guard lock(m_runtime.lock());
            return m_romStarter(devicePath);
        }
        if (image)
            result.error = ceapi::error::kBadExeFormat;
        return result;
    }

    std::unique_lock lock(m_runtime.lock());
    // The kernel gets the entry as an offset into the image: host base 0x7F0000000000 and entry
    // 0x7F0000001200 give 0x1200. An offset outside the image is sent as 0.
    const auto entryAt = reinterpret_cast<uintptr_t>(entry) - image->hostBase();
    NewProcess request{std::u16string(devicePath), std::u16string(commandLine), image->imageSize(),
                       entryAt < image->imageSize() ? static_cast<uint32_t>(entryAt) : 0,
                       suspended};
    const ProcessPlacement placed = m_runtime.kernel().createProcess(request);
    if (placed.error != 0) {
        result.error = placed.error;
        return result;
    }
    auto record = std::make_unique<Process>();
    record->id = placed.processId;
    record->path = std::u16string(devicePath);
    record->image = std::move(image);
    record->imageModule = placed.imageBase;
    record->mainThreadId = placed.mainThreadId;
    // Stored before the thread starts, so that its code finds the process when it calls back into
    // the loader.
    m_processes[placed.processId] = std::move(record);

    ThreadIdentity identity;
    identity.threadId = placed.mainThreadId;
    identity.ownerProcessId = identity.currentProcessId = placed.processId;
    identity.currentSlotBase = placed.slotBase;
    identity.accessKey = placed.accessKey;
    const uint32_t processId = placed.processId;
    std::u16string line(commandLine);
    auto thread = std::make_shared<EmulatedThread>(
        identity, [entry, line] { return static_cast<uint32_t>(entry(line.c_str())); },
        [this, processId](EmulatedThread& self, uint32_t code) {
            mainThreadEnded(processId, code);
            // Comes last, since stopAllThreads takes an empty thread table as the sign that the
            // threads are done.
            m_runtime.removeThread(self.threadId());
        });
    m_runtime.addThread(thread);
    thread->start(suspended ? 1 : 0);
    result.processId = placed.processId;
    result.threadId = placed.mainThreadId;
    return result;
}

// The device address of host code inside one of the process's images: the
// executable at its image base, libraries at their module's base.
uint32_t Loader::deviceAddressOf(Process& owner, uintptr_t hostCode) {
    auto within = [hostCode](const DeviceImage& image) {
        return hostCode >= image.hostBase() && hostCode - image.hostBase() < image.imageSize();
    };
    auto& kernel = m_runtime.kernelObjects();
    if (owner.image && within(*owner.image))
        return (owner.imageModule & emulator::kSlotMask) +
               static_cast<uint32_t>(hostCode - owner.image->hostBase());
    for (auto& lib : owner.libraries) {
        if (!lib->image || !within(*lib->image))
            continue;
        const uint32_t base =
            kernel.read32(lib->module + kernel.moduleLayout().base) & emulator::kSlotMask;
        return base + static_cast<uint32_t>(hostCode - lib->image->hostBase());
    }
    return 0;
}

// Creates the kernel's thread first to get its id, then a host thread that wraps the body in
// attach and detach calls. On failure it returns 0 with *error set, and the body never runs.
uint32_t Loader::startThread(uint32_t processId, std::function<uint32_t()> body,
                             uintptr_t hostStart, bool suspended, uint32_t* error) {
    std::unique_lock lock(m_runtime.lock());
    Process* owner = process(processId);
    // endProcess sets this mark and lists the threads under one hold of the lock; a thread started
    // later would miss its stop request.
    if (!owner || owner->ending) {
        *error = ceapi::error::kInvalidHandle;
        return 0;
    }
    const uint32_t start = deviceAddressOf(*owner, hostStart);
    const uint32_t threadId = m_runtime.kernel().createThread(processId, start, 251, suspended);
    if (threadId == 0) {
        *error = ceapi::error::kNotEnoughMemory;
        return 0;
    }
    ThreadIdentity identity = currentThread();
    identity.threadId = threadId;
    identity.ownerProcessId = identity.currentProcessId = processId;
    identity.kernelMode = false;
    identity.priority = 251;
    identity.lastError = 0;
    auto wrapped = [this, processId, body = std::move(body)]() -> uint32_t {
        threadCalls(processId, ceapi::kAttachThread);
        // A destructor makes the detach calls, so they also happen when a ThreadExit leaves the
        // body.
        struct Detach {
            Loader* loader;
            uint32_t processId;
            ~Detach() { loader->threadCalls(processId, ceapi::kDetachThread); }
        } detach{this, processId};
        return body();
    };
    auto finish = [this](EmulatedThread& thread, uint32_t code) {
        {
            std::lock_guard guard(m_runtime.lock());
            m_runtime.kernel().endThread(thread.threadId(), code);
            m_runtime.recordExit(thread.threadId(), code);
        }
        m_runtime.removeThread(thread.threadId());
    };
    auto thread = std::make_shared<EmulatedThread>(identity, std::move(wrapped), std::move(finish));
    m_runtime.addThread(thread);
    thread->start(suspended ? 1 : 0);
    *error = 0;
    return threadId;
}

// Thread attach and detach calls of the process's libraries, on the thread.
void Loader::threadCalls(uint32_t processId, uint32_t reason) {
    // Gathered under the lock but called after its release, because the entries are device code
    // that may call the loader or wait for another thread. Libraries that turned these calls off,
    // or have no entry, are passed over.
    std::vector<std::pair<uint32_t, ceapi::LibraryEntry>> calls;
    {
        std::lock_guard lock(m_runtime.lock());
        Process* owner = process(processId);
        if (!owner)
            return;
        for (auto& lib : owner->libraries)
            if (lib->threadCalls && lib->image && lib->image->libraryEntry())
                calls.emplace_back(lib->module, lib->image->libraryEntry());
    }
    for (auto& [module, entry] : calls)
        entry(module, reason, 0);
}

// The first candidate that exists wins. For \apps\p.exe the name net is tried as \apps\net.dll,
// \net.dll and \windows\net.dll; an absolute name is tried in its own place only.
std::optional<std::u16string> Loader::findLibraryFile(const Process& owner,
                                                      std::u16string_view name) {
    const std::u16string wanted = withDefaultExtension(name);
    std::vector<std::u16string> candidates;
    if (isAbsoluteDevicePath(wanted)) {
        candidates.push_back(wanted);
    } else {
        if (!owner.path.empty())
            candidates.push_back(joinDevicePath(deviceFolderOf(owner.path), wanted));
        candidates.push_back(joinDevicePath(u"\\", wanted));
        candidates.push_back(joinDevicePath(u"\\windows", wanted));
    }
    for (const auto& candidate : candidates)
        if (auto host = m_runtime.hostFileOf(candidate);
            host && std::filesystem::is_regular_file(*host))
            return candidate;
    return std::nullopt;
}

// Returns the module, or 0 with *error set. A first load maps the library and calls its entry; a
// repeat load counts one more reference without a second attach call.
uint32_t Loader::loadLibrary(uint32_t processId, std::u16string_view name, uint32_t* error) {
    std::unique_lock lock(m_runtime.lock());
    if (isCoreLibraryName(name)) {
        *error = 0;
        return m_runtime.kernel().coreLibraryModule(processId);
    }
    Process& owner = processRecord(processId);
    if (owner.path.empty()) {
        *error = ceapi::error::kInvalidHandle;
        return 0;
    }
    const auto path = findLibraryFile(owner, name);
    if (!path) {
        *error = ceapi::error::kModuleNotFound;
        return 0;
    }
    for (auto& lib : owner.libraries) {
        if (protocol::EqualsDeviceName(lib->path, *path)) {
            // Each load makes one addModule call, which freeLibrary matches with one
            // releaseModule.
            m_runtime.kernel().addModule({processId, lib->path, lib->image->imageSize()});
            ++lib->references;
            *error = 0;
            return lib->module;
        }
    }
    // The library is listed before its attach call, so that code can already find its own module.
    const uint32_t module = mapLibrary(owner, *path, error);
    if (module == 0)
        return 0;
    Library* lib = library(owner, module);
    const ceapi::LibraryEntry entry = lib->image->libraryEntry();
    if (!entry)
        return module;
    bool accepted = true;
    {
        Unlocked unlocked(lock);
        runAttach(processId, module, entry, ceapi::kAttachProcess, &accepted);
    }
    if (accepted)
        return module;
    // The process may have ended while the lock was away, so owner and lib may be gone and the
    // record is looked up again.
    Process* still = process(processId);
    if (still) {
        auto& libs = still->libraries;
        libs.erase(std::remove_if(libs.begin(), libs.end(),
                                  [module](const auto& l) { return l->module == module; }),
                   libs.end());
    }
    m_runtime.kernel().releaseModule(processId, module);
    *error = ceapi::kDllInitFailed;
    return 0;
}

uint32_t Loader::mapLibrary(Process& owner, const std::u16string& path, uint32_t* error) {
    auto host = m_runtime.hostFileOf(path);
    auto image = host ? DeviceImage::open(*host, error) : nullptr;
    if (!image) {
        if (!host)
            *error = ceapi::error::kModuleNotFound;
        return 0;
    }
    const ModulePlacement placed =
        m_runtime.kernel().addModule({owner.id, path, image->imageSize()});
    if (placed.error != 0 || placed.module == 0) {
        *error = placed.error ? placed.error : ceapi::error::kNotEnoughMemory;
        return 0;
    }
    auto lib = std::make_unique<Library>();
    lib->path = path;
    lib->image = std::move(image);
    lib->module = placed.module;
    lib->references = 1;
    owner.libraries.push_back(std::move(lib));
    *error = 0;
    return placed.module;
}

// Call without the device lock; an entry that returns 0 refuses the load.
void Loader::runAttach(uint32_t, uint32_t module, ceapi::LibraryEntry entry, uint32_t reason,
                       bool* accepted) {
    *accepted = entry(module, reason, 0) != 0;
}

// Returns 0 for success, else an error code. A library loaded twice survives the first free and is
// detached and unmapped by the second. The core library is left alone and reports success.
uint32_t Loader::freeLibrary(uint32_t processId, uint32_t module) {
    std::unique_lock lock(m_runtime.lock());
    if (module != 0 && module == m_runtime.kernel().coreLibraryModule(processId))
        return 0;
    Process* owner = process(processId);
    Library* lib = owner ? library(*owner, module) : nullptr;
    if (!lib)
        return ceapi::error::kInvalidHandle;
    m_runtime.kernel().releaseModule(processId, module);
    if (--lib->references > 0)
        return 0;
    // Leaves the list before the detach call, so no other thread finds the module while the lock
    // is away, yet gone keeps its code mapped until the function returns.
    std::unique_ptr<Library> gone;
    auto& libs = owner->libraries;
    for (auto it = libs.begin(); it != libs.end(); ++it) {
        if ((*it)->module == module) {
            gone = std::move(*it);
            libs.erase(it);
            break;
        }
    }
    if (const ceapi::LibraryEntry entry = gone->image->libraryEntry()) {
        Unlocked unlocked(lock);
        entry(module, ceapi::kDetachProcess, 0);
    }
    return 0;
}

// Looks in the core library, then the process's libraries, then its executable. The flag known
// tells two failures apart: a module that matches none of these, and a matching one without that
// name.
void* Loader::exportOf(uint32_t processId, uint32_t module, const std::string& name,
                       uint32_t* error) {
    std::lock_guard lock(m_runtime.lock());
    void* found = nullptr;
    bool known = false;
    if (module != 0 && module == m_runtime.kernel().coreLibraryModule(processId)) {
        known = true;
        found = coredllExport(name, m_runtime.kernel().osMajor());
    } else if (Process* owner = process(processId)) {
        if (Library* lib = library(*owner, module)) {
            known = true;
            found = lib->image->symbol(name);
        } else if (owner->image && module == owner->imageModule) {
            known = true;
            found = owner->image->symbol(name);
        }
    }
    *error = !known ? ceapi::error::kInvalidHandle : (found ? 0 : ceapi::error::kProcedureNotFound);
    return found;
}

// Takes no reference. An empty name asks for the executable, which gives 0 for a process without a
// record.
uint32_t Loader::moduleHandle(uint32_t processId, std::u16string_view name) {
    std::lock_guard lock(m_runtime.lock());
    if (name.empty()) {
        Process* owner = process(processId);
        return owner ? owner->imageModule : 0;
    }
    if (isCoreLibraryName(name))
        return m_runtime.kernel().coreLibraryModule(processId);
    Process* owner = process(processId);
    if (!owner)
        return 0;
    const std::u16string wanted = withDefaultExtension(name);
    // An absolute name is compared with the whole path, another name with the file name alone, so
    // net finds \windows\net.dll.
    const bool byPath = isAbsoluteDevicePath(wanted);
    for (auto& lib : owner->libraries) {
        const std::u16string_view candidate =
            byPath ? std::u16string_view(lib->path) : deviceFileNameOf(lib->path);
        if (protocol::EqualsDeviceName(candidate, wanted))
            return lib->module;
    }
    return 0;
}

std::optional<std::u16string> Loader::modulePath(uint32_t processId, uint32_t module) {
    std::lock_guard lock(m_runtime.lock());
    Process* owner = process(processId);
    if (!owner)
        return std::nullopt;
    if (owner->image && module == owner->imageModule)
        return owner->path;
    if (Library* lib = library(*owner, module))
        return lib->path;
    return std::nullopt;
}

bool Loader::disableThreadCalls(uint32_t processId, uint32_t module) {
    std::lock_guard lock(m_runtime.lock());
    Process* owner = process(processId);
    Library* lib = owner ? library(*owner, module) : nullptr;
    if (lib)
        lib->threadCalls = false;
    return lib != nullptr;
}

// For a process with an image this marks the record and asks the threads to exit; the main
// thread's finish callback does the teardown. Without an image there is no such callback, so the
// teardown happens here at once.
void Loader::terminate(uint32_t processId, uint32_t exitCode) {
    std::unique_lock lock(m_runtime.lock());
    Process* target = process(processId);
    if (!target || !target->image) {
        // endProcess takes the lock itself and lets it go to wait; a second hold from here would
        // keep other threads out during that wait.
        lock.unlock();
        endProcess(processId, exitCode, false);
        return;
    }
    if (target->ending)
        return;
    target->terminated = true;
    target->exitCode = exitCode;
    const auto threads = m_runtime.threadsOf(processId);
    lock.unlock();
    for (auto& thread : threads)
        thread->requestExit(exitCode);
    if (currentThread().ownerProcessId == processId)
        throw ThreadExit{exitCode};
}

// The main thread carries out the teardown, so another thread asks it to exit and then leaves by
// ThreadExit itself. If a worker exits with 5 and the main thread then returns 0, the process ends
// with 5. A code set earlier is kept.
void Loader::exitCurrentProcess(uint32_t exitCode) {
    const uint32_t processId = currentThread().ownerProcessId;
    std::unique_lock lock(m_runtime.lock());
    Process* own = process(processId);
    if (own && !own->exitCode)
        own->exitCode = exitCode;
    const uint32_t mainThread = own ? own->mainThreadId : 0;
    auto main = m_runtime.thread(mainThread);
    lock.unlock();
    if (main && main->threadId() != currentThread().threadId)
        main->requestExit(exitCode);
    throw ThreadExit{exitCode};
}

void Loader::mainThreadEnded(uint32_t processId, uint32_t exitCode) {
    bool runDetach = true;
    {
        std::lock_guard lock(m_runtime.lock());
        if (Process* p = process(processId)) {
            runDetach = !p->terminated;
            if (p->exitCode)
                exitCode = *p->exitCode;
        }
    }
    endProcess(processId, exitCode, runDetach);
}

// Call without the device lock. New threads are refused first; then come the detach calls, the
// exit requests, the waits, the kernel's own teardown and the removal of the record, in that
// order.
void Loader::endProcess(uint32_t processId, uint32_t exitCode, bool runDetach) {
    std::unique_lock lock(m_runtime.lock());
    Process* p = process(processId);
    std::vector<std::pair<uint32_t, ceapi::LibraryEntry>> detaches;
    if (p) {
        p->ending = true;
        // Last loaded is first detached, so a library can still use those loaded before it.
        for (auto it = p->libraries.rbegin(); it != p->libraries.rend(); ++it)
            if (auto entry = (*it)->image->libraryEntry())
                detaches.emplace_back((*it)->module, entry);
    }
    // The main thread gets here from its own finish callback and must not wait for itself.
    const uint32_t self = currentThread().threadId;
    auto others = m_runtime.threadsOf(processId);
    {
        Unlocked unlocked(lock);
        if (runDetach)
            for (auto& [module, entry] : detaches)
                entry(module, ceapi::kDetachProcess, 0);
        for (auto& thread : others)
            if (thread->threadId() != self)
                thread->requestExit(exitCode);
    }
    bool allStopped = true;
    {
        Unlocked unlocked(lock);
        // waitFinished stands before the && so that each thread gets its wait even after another
        // timed out; three stuck threads can take 6000 ms.
        for (auto& thread : others)
            if (thread->threadId() != self)
                allStopped = thread->waitFinished(kStopWaitMs) && allStopped;
    }
    m_runtime.kernel().endProcess(processId, exitCode);
    m_runtime.recordExit(processId, exitCode);
    // Taken out of the table without being destroyed, so that its images are unmapped after the
    // lock is released.
    auto record = m_processes.extract(processId);
    if (!allStopped && !record.empty()) {
        // A thread still runs code of these images: keep them mapped.
        for (auto& lib : record.mapped()->libraries)
            lib->image.release();
        record.mapped()->image.release();
    }
    lock.unlock();
    // Closing an image may run its static destructors, which are device code, so the lock is not
    // held here.
    record = {};
    // The exit code is recorded and the record gone by now, so a listener finds the process ended.
    m_runtime.notifyProcessExit(processId);
    EmulatedThread::notifyWaiters();
}

} // namespace kinglet::device
