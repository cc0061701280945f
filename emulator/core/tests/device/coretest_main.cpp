// coretest.exe: a device program that exercises the platform from inside the
// emulated device. The first word of the command line picks the scenario; the
// exit code is 0 when every check held, else the line of the first that failed.
#include "ceapi/ceapi.h"

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Returns from the enclosing function with the line of the check, so it belongs directly in a
// scenario that returns int; inside a bool helper or a lambda the number would be lost. The
// do/while makes it a single statement that can stand under an unbraced if or for.
#define CHECK(condition)                                                                           \
    do {                                                                                           \
        if (!(condition))                                                                          \
            return __LINE__;                                                                       \
    } while (0)

// The routines are looked up at run time by loadToolhelp and may be called only after it has
// returned true; a failed load can leave some of them null.
struct Toolhelp {
    ceapi::CreateToolhelp32SnapshotRoutine create = nullptr;
    ceapi::CloseToolhelp32SnapshotRoutine close = nullptr;
    ceapi::Process32FirstRoutine processFirst = nullptr;
    ceapi::Process32NextRoutine processNext = nullptr;
    ceapi::Thread32FirstRoutine threadFirst = nullptr;
    ceapi::Thread32NextRoutine threadNext = nullptr;
    ceapi::Module32FirstRoutine moduleFirst = nullptr;
    ceapi::Module32NextRoutine moduleNext = nullptr;
    ceapi::Heap32ListFirstRoutine heapListFirst = nullptr;
    ceapi::Heap32ListNextRoutine heapListNext = nullptr;
    ceapi::Heap32FirstRoutine heapFirst = nullptr;
    ceapi::Heap32NextRoutine heapNext = nullptr;
};

// Routine is deduced from the field passed in, so the cast takes that field's type. Nothing checks
// that the name and the field belong together.
template <class Routine>
bool resolve(ceapi::Handle library, const char16_t* name, Routine& routine) {
    routine = reinterpret_cast<Routine>(GetProcAddressW(library, name));
    return routine != nullptr;
}

bool loadToolhelp(Toolhelp& t) {
    const ceapi::Handle lib = LoadLibraryW(u"toolhelp.dll");
    if (!lib)
        return false;
    // Looks up the whole list of entry names first, so an absent export fails the load even if no
    // field of Toolhelp holds it.
    for (const char16_t* name : ceapi::kToolhelpEntryNames)
        if (!GetProcAddressW(lib, name))
            return false;
    return resolve(lib, u"CreateToolhelp32Snapshot", t.create) &&
           resolve(lib, u"CloseToolhelp32Snapshot", t.close) &&
           resolve(lib, u"Process32First", t.processFirst) &&
           resolve(lib, u"Process32Next", t.processNext) &&
           resolve(lib, u"Thread32First", t.threadFirst) &&
           resolve(lib, u"Thread32Next", t.threadNext) &&
           resolve(lib, u"Module32First", t.moduleFirst) &&
           resolve(lib, u"Module32Next", t.moduleNext) &&
           resolve(lib, u"Heap32ListFirst", t.heapListFirst) &&
           resolve(lib, u"Heap32ListNext", t.heapListNext) &&
           resolve(lib, u"Heap32First", t.heapFirst) && resolve(lib, u"Heap32Next", t.heapNext);
}

// Collects copies of one entry that is handed to each call in turn. If the first call returns 0
// the vector is empty, so callers cannot tell an empty list from a refused one.
template <class Entry, class First, class Next>
std::vector<Entry> walk(ceapi::Handle snapshot, First first, Next next) {
    std::vector<Entry> out;
    Entry entry{};
    // The size has to be set before the first call, because the routines refuse an entry whose
    // size is too small.
    entry.size = sizeof entry;
    for (int more = first(snapshot, &entry); more; more = next(snapshot, &entry))
        out.push_back(entry);
    return out;
}

std::vector<ceapi::ProcessEntry> processes(Toolhelp& t) {
    // Without heap data defaultHeapId comes back as 0, which toolhelpScenario checks.
    const ceapi::Handle snap = t.create(ceapi::kSnapProcess | ceapi::kSnapNoHeaps, 0);
    auto list = walk<ceapi::ProcessEntry>(snap, t.processFirst, t.processNext);
    t.close(snap);
    return list;
}

std::vector<ceapi::ThreadEntry> threads(Toolhelp& t) {
    const ceapi::Handle snap = t.create(ceapi::kSnapThread, 0);
    auto list = walk<ceapi::ThreadEntry>(snap, t.threadFirst, t.threadNext);
    t.close(snap);
    return list;
}

// A process id of 0 stands for the calling process. For a process that has ended the list must
// come out empty, which processScenario checks.
std::vector<ceapi::ModuleEntry> modules(Toolhelp& t, uint32_t flags, uint32_t processId) {
    const ceapi::Handle snap = t.create(flags, processId);
    auto list = walk<ceapi::ModuleEntry>(snap, t.moduleFirst, t.moduleNext);
    t.close(snap);
    return list;
}

// The pointer refers into the list, so the list must outlive it. Names are compared exactly, case
// included, and the first match wins.
const ceapi::ProcessEntry* findProcess(const std::vector<ceapi::ProcessEntry>& list,
                                       std::u16string_view name) {
    for (const auto& p : list)
        if (name == p.exeFile)
            return &p;
    return nullptr;
}

bool hasProcess(Toolhelp& t, uint32_t processId) {
    for (const auto& p : processes(t))
        if (p.processId == processId)
            return true;
    return false;
}

bool hasThread(Toolhelp& t, uint32_t threadId) {
    for (const auto& e : threads(t))
        if (e.threadId == threadId)
            return true;
    return false;
}

// Tool-help against what the device shows: the profile's processes (the
// command line names each with its thread count), threads that belong to
// listed processes, modules, heaps and the entry size rules.
int toolhelpScenario(const std::vector<std::u16string>& words) {
    Toolhelp t;
    CHECK(loadToolhelp(t));
    const auto procs = processes(t);
    // Word 0 is the scenario, so the pairs start at 1: in "toolhelp nk.exe 2 filesys.exe 1" i
    // takes the values 1 and 3. The bound i + 1 < size leaves out a last name that has no count.
    for (size_t i = 1; i + 1 < words.size(); i += 2) {
        const auto* p = findProcess(procs, words[i]);
        CHECK(p != nullptr);
        CHECK(p->threadCount == static_cast<uint32_t>(std::stoul(
                                    std::string(words[i + 1].begin(), words[i + 1].end()))));
    }
    const auto* self = findProcess(procs, u"coretest.exe");
    CHECK(self && self->processId == GetCurrentProcessId());
    CHECK(self->defaultHeapId == 0); // taken without heap data
    {
        // The same list taken without kSnapNoHeaps must now carry the default heap id of this
        // process.
        const ceapi::Handle withHeaps = t.create(ceapi::kSnapProcess, 0);
        bool sawHeap = false;
        for (const auto& p : walk<ceapi::ProcessEntry>(withHeaps, t.processFirst, t.processNext))
            sawHeap |= p.processId == GetCurrentProcessId() && p.defaultHeapId == GetProcessHeap();
        CHECK(sawHeap);
        t.close(withHeaps);
    }
    const auto all = threads(t);
    uint32_t mine = 0;
    for (const auto& e : all) {
        // walk sets the size to sizeof entry, so this holds the structure to 36 bytes and also
        // shows that the calls leave the field as it was.
        CHECK(e.size == 36);
        bool owned = false;
        // The process list is older than the thread list, so every owner is found only while no
        // process starts between the two snapshots.
        for (const auto& p : procs)
            owned |= p.processId == e.ownerProcessId;
        CHECK(owned);
        mine += e.ownerProcessId == GetCurrentProcessId();
    }
    // Compares two separate sources, the threads counted one by one and the count in the process
    // entry. The program has started no thread of its own in this scenario, so both must be 1.
    CHECK(mine == self->threadCount && mine == 1);

    // Modules of this process and of all processes.
    const ceapi::Handle lib = LoadLibraryW(u"testlib.dll");
    CHECK(lib != 0);
    // Taken after LoadLibraryW, so testlib.dll must be in it; toolhelp.dll is there because
    // loadToolhelp loaded it.
    const auto own = modules(t, ceapi::kSnapModule, 0);
    bool sawCore = false, sawLib = false, sawToolhelp = false;
    for (const auto& m : own) {
        CHECK(m.size == 1076 && m.processId == GetCurrentProcessId());
        sawCore |= std::u16string_view(m.moduleName) == u"coredll.dll";
        sawLib |= m.module == lib && std::u16string_view(m.exePath) == u"\\windows\\testlib.dll";
        sawToolhelp |= std::u16string_view(m.moduleName) == u"toolhelp.dll";
    }
    CHECK(sawCore && sawLib && sawToolhelp);
    // With kSnapAllModules the id 0 no longer narrows the list to this process, so it must be
    // longer than the list above.
    const auto everyone = modules(t, ceapi::kSnapModule | ceapi::kSnapAllModules, 0);
    CHECK(everyone.size() > own.size());

    // Heaps: the default heap is listed first and walks block by block.
    const ceapi::Handle heaps = t.create(ceapi::kSnapHeapList, 0);
    auto lists = walk<ceapi::HeapList>(heaps, t.heapListFirst, t.heapListNext);
    CHECK(!lists.empty() && lists[0].flags == ceapi::kHeapListDefault &&
          lists[0].heapId == GetProcessHeap());
    const ceapi::Address block = HeapAlloc(GetProcessHeap(), 0, 100);
    CHECK(block != 0);
    t.close(heaps);
    // A new snapshot follows the allocation, so the check does not depend on whether the earlier
    // one would show the new block.
    const ceapi::Handle heaps2 = t.create(ceapi::kSnapHeapList, 0);
    ceapi::HeapEntry entry{};
    entry.size = sizeof entry;
    bool sawBlock = false;
    // Written out because heapFirst also takes a process and a heap id, which walk cannot pass.
    // The entry's address may have bits set above the low 25 that the pointer from HeapAlloc
    // lacks, so the mask drops them before comparing: 0x0A030040 & 0x01FFFFFF gives 0x00030040.
    for (int more = t.heapFirst(heaps2, &entry, GetCurrentProcessId(), GetProcessHeap()); more;
         more = t.heapNext(heaps2, &entry))
        sawBlock |=
            entry.blockSize == 100 && (entry.address & 0x01FFFFFF) == block && entry.flags == 1;
    CHECK(sawBlock);
    t.close(heaps2);

    // Entry sizes below the layout's are refused; the list ends with error 18.
    const ceapi::Handle snap = t.create(ceapi::kSnapProcess | ceapi::kSnapNoHeaps, 0);
    ceapi::ProcessEntry small{};
    small.size = 563;
    CHECK(!t.processFirst(snap, &small) && GetLastError() == 87);
    ceapi::ProcessEntry p{};
    p.size = sizeof p;
    uint32_t count = 0;
    // Counts without walk, so that the last processNext is the latest platform call when
    // GetLastError is read. The refused call before it must not have spoilt the snapshot, and the
    // count must equal that of the list taken at the start.
    for (int more = t.processFirst(snap, &p); more; more = t.processNext(snap, &p))
        ++count;
    CHECK(count == procs.size() && GetLastError() == 18);
    CHECK(t.close(snap));
    // A closed snapshot is no longer a handle, so closing it twice fails with 6. On the next line
    // an unknown process id is refused by the create call itself, not by a later walk.
    CHECK(!t.close(snap) && GetLastError() == 6);
    CHECK(t.create(ceapi::kSnapModule, 0x12345) == ceapi::kInvalidHandle);
    return 0;
}

// Never returns, so the thread ends only by TerminateThread and the exit code 7 in threadScenario
// cannot come from the routine.
uint32_t spinner(void*) {
    for (;;)
        Sleep(1);
}

// The other sleep time keeps the body different from spinner's. A linker may fold identical
// functions into one address, and the comparison of start points in threadScenario would then
// fail.
uint32_t idler(void*) {
    for (;;)
        Sleep(50);
}

// Threads: open by id, suspend and resume counts, both priority scales,
// termination with an exit code, and the thread's disappearance.
int threadScenario() {
    Toolhelp t;
    CHECK(loadToolhelp(t));
    uint32_t id = 0;
    const ceapi::Handle created = CreateThread(spinner, nullptr, 0, &id);
    CHECK(created != 0 && id != 0);
    CHECK(hasThread(t, id));
    // The thread starts in this program's image (its saved context points there).
    ceapi::ThreadContext context{};
    context.contextFlags = 0x47;
    CHECK(GetThreadContext(created, &context));
    ceapi::MemoryBasicInformation image{};
    // VirtualQuery returns the number of bytes it filled in, 28 for the whole structure, so any
    // other result means that image cannot be relied on.
    CHECK(VirtualQuery(GetModuleHandleW(nullptr), &image, sizeof image) == 28 &&
          image.type == ceapi::kMemImage);
    CHECK(context.pc > image.allocationBase &&
          context.pc < image.allocationBase + image.regionSize);
    // ... at its own routine: another routine gives another start.
    const ceapi::Handle other = CreateThread(idler, nullptr, ceapi::kCreateSuspended, nullptr);
    ceapi::ThreadContext otherContext{};
    CHECK(other && GetThreadContext(other, &otherContext) && otherContext.pc != context.pc);
    CHECK(TerminateThread(other, 0) && WaitForSingleObject(other, 5000) == ceapi::kWaitObject0);
    const ceapi::Handle thread = OpenThread(0, 0, id);
    // The handle from OpenThread has the same value as the thread id.
    CHECK(thread == id);
    // Both calls return the count from before the call: two suspends give 0 and 1, two resumes
    // give 2 and 1. The last resume finds the thread running, returns 0 and must not take the
    // count below zero.
    CHECK(SuspendThread(thread) == 0);
    CHECK(SuspendThread(thread) == 1);
    CHECK(ResumeThread(thread) == 2);
    CHECK(ResumeThread(thread) == 1);
    CHECK(ResumeThread(thread) == 0);
    // The Ce calls use the scale 0 to 255, the others 0 to 7, which covers the top eight levels: 3
    // becomes 248 + 3 = 251. A level above those in urgency, such as 130, reads as 0 on the short
    // scale. 256 and 8 are the first values past each end.
    CHECK(CeSetThreadPriority(thread, 130) && CeGetThreadPriority(thread) == 130);
    CHECK(GetThreadPriority(thread) == 0);
    CHECK(SetThreadPriority(thread, 3) && CeGetThreadPriority(thread) == 251);
    CHECK(GetThreadPriority(thread) == 3);
    CHECK(!CeSetThreadPriority(thread, 256) && GetLastError() == 87);
    CHECK(!SetThreadPriority(thread, 8) && GetLastError() == 87);
    CHECK(CeSetThreadPriority(GetCurrentThread(), 145) &&
          CeGetThreadPriority(GetCurrentThread()) == 145);
    // A process id is a valid id of another kind, and OpenThread must not take it for a thread.
    CHECK(OpenThread(0, 0, GetCurrentProcessId()) == 0 && GetLastError() == 87);
    CHECK(TerminateThread(thread, 7));
    // The wait comes before the checks below, so that they see the thread after its end and not
    // while it is ending.
    CHECK(WaitForSingleObject(thread, 5000) == ceapi::kWaitObject0);
    uint32_t code = 0;
    // The exit code stays readable through the handle after the end, although the thread is gone
    // from the snapshots and can no longer be suspended.
    CHECK(GetExitCodeThread(thread, &code) && code == 7);
    CHECK(!hasThread(t, id));
    CHECK(SuspendThread(thread) == 0xFFFFFFFF && GetLastError() == 6);
    CloseHandle(created);
    return 0;
}

// Processes: start, open, terminate with an exit code, and the exit code of
// a program that ends by itself; ended processes leave every list.
int processScenario() {
    Toolhelp t;
    CHECK(loadToolhelp(t));
    ceapi::ProcessInformation child{};
    // The child runs this same program with the "sleep" scenario, which loops for ever, so it is
    // sure to be alive for the checks and can end only by TerminateProcess. The command line holds
    // the arguments alone, without the program's name.
    CHECK(CreateProcessW(u"\\coretest.exe", u"sleep", 0, &child));
    CHECK(hasProcess(t, child.processId) && hasThread(t, child.threadId));
    const ceapi::Handle opened = OpenProcess(0, 0, child.processId);
    CHECK(opened == child.processId);
    CHECK(modules(t, ceapi::kSnapModule, child.processId).size() >= 1);
    CHECK(TerminateProcess(opened, 9));
    // Terminating and being gone are separate steps; the exit code and the lists are looked at
    // only after the wait.
    CHECK(WaitForSingleObject(opened, 5000) == ceapi::kWaitObject0);
    uint32_t code = 0;
    CHECK(GetExitCodeProcess(opened, &code) && code == 9);
    CHECK(!hasProcess(t, child.processId) && !hasThread(t, child.threadId));
    CHECK(modules(t, ceapi::kSnapModule, child.processId).empty());
    // Both handles are still open here, yet the id must no longer open the process. An open handle
    // keeps the exit code, not the process.
    CHECK(OpenProcess(0, 0, child.processId) == 0 && GetLastError() == 87);
    CHECK(CloseHandle(opened) && CloseHandle(child.process));
    CHECK(!CloseHandle(0x12345678) && GetLastError() == 6);

    ceapi::ProcessInformation ends{};
    // The name has neither folder nor extension, so the loader has to find \coretest.exe from
    // "coretest" alone.
    CHECK(CreateProcessW(u"coretest", u"exit 42", 0, &ends));
    CHECK(WaitForSingleObject(ends.process, 5000) == ceapi::kWaitObject0);
    CHECK(GetExitCodeProcess(ends.process, &code) && code == 42);
    // A missing file gives 2, while a file that exists but is no program image gives 193. The
    // information pointer may be null.
    CHECK(!CreateProcessW(u"\\nosuch.exe", nullptr, 0, nullptr) && GetLastError() == 2);
    CHECK(!CreateProcessW(u"\\windows\\notaprogram.dll", nullptr, 0, nullptr) &&
          GetLastError() == 193);
    return 0;
}

// Libraries: one start-up per process however often loaded, one handle,
// lookups by name, release, and the platform's errors.
int libraryScenario() {
    const ceapi::Handle first = LoadLibraryW(u"testlib.dll");
    CHECK(first != 0);
    // Another spelling, with the folder and in capitals, must lead to the module already loaded.
    // It counts as a second load, so two releases are needed below.
    const ceapi::Handle second = LoadLibraryW(u"\\windows\\TESTLIB.DLL");
    CHECK(second == first);
    auto attaches = reinterpret_cast<int (*)()>(GetProcAddressW(first, u"AttachCount"));
    CHECK(attaches && attaches() == 1);
    CHECK(GetProcAddressW(first, u"Missing") == nullptr && GetLastError() == 127);
    CHECK(GetModuleHandleW(u"testlib.dll") == first);
    char16_t path[260] = {};
    // The result is the length without the terminating zero: 9 characters for "\windows\" and 11
    // for "testlib.dll" make 20.
    CHECK(GetModuleFileNameW(first, path, 260) == 20 &&
          std::u16string_view(path) == u"\\windows\\testlib.dll");
    // The process id serves as the module handle of the program itself.
    CHECK(GetModuleFileNameW(GetCurrentProcessId(), path, 260) &&
          std::u16string_view(path) == u"\\coretest.exe");
    // The first release takes the load count from 2 to 1 and the library stays; the second takes
    // it to 0 and unloads it, after which the handle is refused with 6.
    CHECK(FreeLibrary(first));
    CHECK(GetModuleHandleW(u"testlib.dll") == first);
    CHECK(FreeLibrary(first));
    CHECK(GetModuleHandleW(u"testlib.dll") == 0 && GetLastError() == 126);
    CHECK(!FreeLibrary(first) && GetLastError() == 6);
    // Loaded again, the library starts again: it is a new instance.
    const ceapi::Handle again = LoadLibraryW(u"testlib");
    // The address is looked up again because the old one belonged to the unloaded instance. The
    // count is 1 and not 2, since the library's variables start afresh.
    attaches = reinterpret_cast<int (*)()>(GetProcAddressW(again, u"AttachCount"));
    CHECK(again != 0 && attaches && attaches() == 1);
    // For a library a missing file gives 126, not the 2 that CreateProcessW reports for a missing
    // program.
    CHECK(LoadLibraryW(u"nosuch.dll") == 0 && GetLastError() == 126);
    CHECK(LoadLibraryW(u"notaprogram.dll") == 0 && GetLastError() == 193);
    return 0;
}

// The core library's exports by name differ by OS version. "power" on the
// command line: the device has its power service, so its export is there too.
int coredllScenario(const std::vector<std::u16string>& words) {
    const ceapi::Handle core = LoadLibraryW(u"coredll.dll");
    CHECK(core != 0 && GetModuleHandleW(u"COREDLL.DLL") == core);
    ceapi::VersionInfo version{};
    version.size = sizeof version;
    CHECK(GetVersionExW(&version));
    for (const char16_t* name : {u"HeapCompact", u"LoadLibraryW", u"FreeLibrary"})
        CHECK(GetProcAddressW(core, name) != nullptr);
    const bool power = words.size() > 1 && words[1] == u"power";
    // Compared both ways: the check also fails if the export exists although the command line does
    // not say "power".
    CHECK((GetProcAddressW(core, u"SetSystemPowerState") != nullptr) == power);
    const bool os5 = version.majorVersion >= 5;
    CHECK((GetProcAddressW(core, u"CompactAllHeaps") != nullptr) == os5);
    CHECK((GetProcAddressW(core, u"GetThreadCallStack") != nullptr) == os5);
    // What the exports do: the same as the calls.
    auto load = reinterpret_cast<ceapi::CallBackRoutine>(GetProcAddressW(core, u"LoadLibraryW"));
    // The routine type takes its argument as an integer, so the pointer to the name is cast. The
    // direct call must then find the same handle, which shows that the export and the call work on
    // the same modules.
    const uint32_t lib = load(reinterpret_cast<uintptr_t>(u"testlib.dll"));
    CHECK(lib != 0 && lib == GetModuleHandleW(u"testlib.dll"));
    auto compact =
        reinterpret_cast<ceapi::HeapCompactRoutine>(GetProcAddressW(core, u"HeapCompact"));
    CHECK(compact(GetProcessHeap(), 0) > 0);
    if (os5) {
        auto stack = reinterpret_cast<ceapi::GetThreadCallStackRoutine>(
            GetProcAddressW(core, u"GetThreadCallStack"));
        ceapi::ExtendedCallFrame frames[4] = {};
        CHECK(stack(GetCurrentThread(), 4, frames, ceapi::kStackExtended, 0) >= 1);
        // Room for no frames is an error and not an empty result; as the return value is 0, only
        // the error code 87 shows it.
        CHECK(stack(GetCurrentThread(), 0, frames, 0, 0) == 0 && GetLastError() == 87);
    }
    return 0;
}

// Memory faults: the reporting copy fails with 998, the raising read throws
// the fault type, and kernel mode opens kernel space.
int faultScenario() {
    uint32_t word = 0;
    CHECK(!CeCopyFromDevice(&word, 0x01800000, 4) && GetLastError() == 998);
    bool raised = false;
    try {
        CeReadDevice(0x01800000, &word, 4);
    } catch (const ceapi::AccessFault& fault) {
        // Stays false if the read returns without throwing, or if the fault has another reason, so
        // the check after the block covers both.
        raised = fault.reason() == ceapi::FaultReason::Unmapped && fault.address() != 0;
    }
    CHECK(raised);
    CHECK(!CeCopyFromDevice(&word, 0xFFFFCB00, 4) && GetLastError() == 998);
    // The address that was refused just above must be readable in kernel mode. The operands run
    // from left to right, so word is looked at only after a successful copy.
    const int previous = SetKMode(1);
    CHECK(previous == 0 && CeCopyFromDevice(&word, 0xFFFFCB00, 4) && word != 0);
    // Puts user mode back, so that the remaining copies, above all the one from the released page,
    // are tested without kernel rights.
    SetKMode(previous);
    const ceapi::Address page =
        VirtualAlloc(0, 0x1000, ceapi::kMemCommit | ceapi::kMemReserve, ceapi::kPageReadWrite);
    CHECK(page != 0);
    word = 0x11223344;
    CHECK(CeCopyToDevice(page, &word, 4));
    uint32_t back = 0;
    CHECK(CeCopyFromDevice(&back, page, 4) && back == word);
    ceapi::MemoryBasicInformation info{};
    CHECK(VirtualQuery(page, &info, sizeof info) == 28 && info.state == ceapi::kMemCommit &&
          info.baseAddress == page);
    CHECK(VirtualFree(page, 0, ceapi::kMemRelease));
    // The same address worked a few lines earlier, so this failure shows that the release took the
    // page away.
    CHECK(!CeCopyFromDevice(&back, page, 4) && GetLastError() == 998);
    return 0;
}

// Splits at spaces only, and runs of spaces give no empty words. There is no quoting, so a name
// with a space in it would become two words. The line must end with a zero.
std::vector<std::u16string> wordsOf(const char16_t* line) {
    std::vector<std::u16string> words;
    std::u16string current;
    for (const char16_t* c = line; *c; ++c) {
        if (*c == u' ') {
            if (!current.empty())
                words.push_back(current);
            current.clear();
        } else {
            current += *c;
        }
    }
    if (!current.empty())
        words.push_back(current);
    return words;
}

} // namespace

CE_PROGRAM_ENTRY(commandLine) {
    const auto words = wordsOf(commandLine);
    const std::u16string scenario = words.empty() ? u"" : words[0];
    if (scenario == u"toolhelp")
        return toolhelpScenario(words);
    if (scenario == u"threads")
        return threadScenario();
    if (scenario == u"processes")
        return processScenario();
    if (scenario == u"libraries")
        return libraryScenario();
    if (scenario == u"coredll")
        return coredllScenario(words);
    if (scenario == u"faults")
        return faultScenario();
    // Serves as the long-lived child in processScenario; it never returns.
    if (scenario == u"sleep") {
        for (;;)
            Sleep(5);
    }
    if (scenario == u"exit" && words.size() > 1)
        return std::stoi(std::string(words[1].begin(), words[1].end()));
    // An unknown scenario, or "exit" without a number, must not return 0, or a misspelt name would
    // pass as a success.
    return 1000;
}
