// The 13 entry points of the tool-help library, over kernel snapshots.
#include "ceapi/memory.h"
#include "ceapi/process.h"
#include "ceapi/snapshot.h"
#include "ceapi/sync.h"
#include "ceapi/toolhelp.h"
#include "snapshot_reader.h"

using kinglet::toolhelp::List;
using kinglet::toolhelp::SnapshotReader;
namespace err = ceapi::error;

namespace {

// Returns 0 so that an export can set the error and fail in one return statement.
int failWith(uint32_t error) {
    SetLastError(error);
    return 0;
}

// The caller sets an entry's size before the first call; a smaller one is refused.
template <class Entry> bool sizeAccepted(const Entry* entry) {
    // A larger size is accepted too, but only sizeof(Entry) bytes are ever written.
    return entry && entry->size >= sizeof(Entry);
}

// Copies the entry at `index` and leaves the list's cursor after it.
template <class Entry>
int giveEntry(Entry* entry, List which, uint32_t index, SnapshotReader& reader) {
    // The copy replaces the whole entry, its size field included, so the size check of the
    // following call sees the value stored in the snapshot.
    if (!reader.entry(which, index, entry, sizeof(Entry)))
        return failWith(err::kNoMoreFiles);
    // First gives entry 0 and leaves cursor 1; the next call gives entry 1 and leaves 2. At the
    // end the cursor stays put, so further calls keep failing with kNoMoreFiles.
    reader.setCursor(which, index + 1);
    return 1;
}

template <class Entry> int first(ceapi::Handle snapshot, Entry* entry, List which) {
    if (!sizeAccepted(entry))
        return failWith(err::kInvalidParameter);
    // A failed open has already set the last error, so the callers just return 0.
    auto reader = SnapshotReader::open(snapshot);
    if (!reader)
        return 0;
    return giveEntry(entry, which, 0, *reader);
}

template <class Entry> int next(ceapi::Handle snapshot, Entry* entry, List which) {
    if (!sizeAccepted(entry))
        return failWith(err::kInvalidParameter);
    auto reader = SnapshotReader::open(snapshot);
    if (!reader)
        return 0;
    // The position lives in the snapshot block, not in this library. Each list has its own cursor,
    // so walking threads does not disturb a process walk, but two walks of the same list on one
    // snapshot share it.
    return giveEntry(entry, which, reader->list(which).cursor, *reader);
}

// Heap entries of every heap lie in one list; a walk keeps to one heap.
int heapEntryFrom(SnapshotReader& reader, uint32_t start, ceapi::HeapEntry* entry,
                  uint32_t processId, uint32_t heapId) {
    const uint32_t count = reader.list(List::HeapEntries).count;
    for (uint32_t i = start; i < count; ++i) {
        // Entries are read into a local so that non-matching ones never reach the caller, whose
        // entry stays unchanged when no match is left.
        ceapi::HeapEntry candidate{};
        if (!reader.entry(List::HeapEntries, i, &candidate, sizeof candidate))
            break;
        if (candidate.processId == processId && candidate.heapId == heapId) {
            *entry = candidate;
            // With heaps A, A, B, A in the list, the second A leaves cursor 2; the next call skips
            // B at 2, gives the A at 3 and leaves 4.
            reader.setCursor(List::HeapEntries, i + 1);
            return 1;
        }
    }
    return failWith(err::kNoMoreFiles);
}

} // namespace

CE_EXPORT ceapi::Handle CreateToolhelp32Snapshot(uint32_t flags, uint32_t processId) {
    const ceapi::Address block = CeTakeKernelSnapshot(flags, processId);
    // A zero block becomes kInvalidHandle, which the other calls refuse when they open the
    // snapshot.
    return block ? block : ceapi::kInvalidHandle;
}

CE_EXPORT int CloseToolhelp32Snapshot(ceapi::Handle snapshot) {
    return CeReleaseKernelSnapshot(snapshot);
}

CE_EXPORT int Process32First(ceapi::Handle snapshot, ceapi::ProcessEntry* entry) {
    return first(snapshot, entry, List::Processes);
}
CE_EXPORT int Process32Next(ceapi::Handle snapshot, ceapi::ProcessEntry* entry) {
    return next(snapshot, entry, List::Processes);
}
CE_EXPORT int Thread32First(ceapi::Handle snapshot, ceapi::ThreadEntry* entry) {
    return first(snapshot, entry, List::Threads);
}
CE_EXPORT int Thread32Next(ceapi::Handle snapshot, ceapi::ThreadEntry* entry) {
    return next(snapshot, entry, List::Threads);
}
CE_EXPORT int Module32First(ceapi::Handle snapshot, ceapi::ModuleEntry* entry) {
    return first(snapshot, entry, List::Modules);
}
CE_EXPORT int Module32Next(ceapi::Handle snapshot, ceapi::ModuleEntry* entry) {
    return next(snapshot, entry, List::Modules);
}
CE_EXPORT int Heap32ListFirst(ceapi::Handle snapshot, ceapi::HeapList* list) {
    return first(snapshot, list, List::HeapLists);
}
CE_EXPORT int Heap32ListNext(ceapi::Handle snapshot, ceapi::HeapList* list) {
    return next(snapshot, list, List::HeapLists);
}

CE_EXPORT int Heap32First(ceapi::Handle snapshot, ceapi::HeapEntry* entry, uint32_t processId,
                          uint32_t heapId) {
    if (!sizeAccepted(entry))
        return failWith(err::kInvalidParameter);
    auto reader = SnapshotReader::open(snapshot);
    if (!reader)
        return 0;
    // Starting at 0 ignores the stored cursor, so the same snapshot can be walked again for
    // another heap.
    return heapEntryFrom(*reader, 0, entry, processId, heapId);
}

CE_EXPORT int Heap32Next(ceapi::Handle snapshot, ceapi::HeapEntry* entry) {
    if (!sizeAccepted(entry))
        return failWith(err::kInvalidParameter);
    auto reader = SnapshotReader::open(snapshot);
    if (!reader)
        return 0;
    // The heap to stay in is taken from the caller's entry, so its processId and heapId must still
    // be those of the previous result.
    return heapEntryFrom(*reader, reader->list(List::HeapEntries).cursor, entry, entry->processId,
                         entry->heapId);
}

CE_EXPORT int Toolhelp32ReadProcessMemory(uint32_t processId, ceapi::Address base, void* buffer,
                                          uint32_t size, uint32_t* bytesRead) {
    const ceapi::Handle process = OpenProcess(0, 0, processId);
    if (!process)
        return 0;
    const int done = ReadProcessMemory(process, base, buffer, size, bytesRead);
    // The error is saved before CloseHandle, which may change it. Success leaves the last error at
    // 0, and a failed read reports its own error.
    const uint32_t error = GetLastError();
    CloseHandle(process);
    SetLastError(done ? 0 : error);
    return done;
}
