/*
 * Resolves names of coredll functions to host function pointers, taking the device's OS major
 * version into account. A lookup scans a fixed table, built on first use, whose rows pair a name
 * with an address and the lowest OS major version that offers it.
 */
#include "kinglet/emulator/core/coredll_exports.h"

#include "ceapi/callstack.h"
#include "ceapi/heap.h"
#include "ceapi/modules.h"
#include "ceapi/power.h"
#include "ceapi/process.h"
#include "ceapi/sync.h"

#include <array>

// The power service may be left out of a build; its export is then missing.
extern "C" uint32_t SetSystemPowerState(const char16_t*, uint32_t, uint32_t) __attribute__((weak));

namespace kinglet::device {

namespace {

struct Export {
    std::string_view name;
    void* entry;
    uint32_t sinceOsMajor;
};

// Deducing the function type lets functions of different signatures share one table column; a
// caller must cast the pointer back to the right signature before calling it.
template <class F> void* entryOf(F* function) {
    return reinterpret_cast<void*>(function);
}

const std::array<Export, 14>& exports() {
    static const std::array<Export, 14> table{{
        {"SetSystemPowerState", entryOf(&SetSystemPowerState), 4},
        {"HeapCompact", entryOf(&HeapCompact), 4},
        {"LoadLibraryW", entryOf(&LoadLibraryW), 4},
        {"FreeLibrary", entryOf(&FreeLibrary), 4},
        {"GetProcAddressW", entryOf(&GetProcAddressW), 4},
        {"GetModuleHandleW", entryOf(&GetModuleHandleW), 4},
        {"GetModuleFileNameW", entryOf(&GetModuleFileNameW), 4},
        {"GetLastError", entryOf(&GetLastError), 4},
        {"SetLastError", entryOf(&SetLastError), 4},
        {"GetCurrentProcessId", entryOf(&GetCurrentProcessId), 4},
        {"GetCurrentThreadId", entryOf(&GetCurrentThreadId), 4},
        {"CloseHandle", entryOf(&CloseHandle), 4},
        {"CompactAllHeaps", entryOf(&CompactAllHeaps), 5},
        {"GetThreadCallStack", entryOf(&GetThreadCallStack), 5},
    }};
    return table;
}

} // namespace

// An unknown name, a function newer than the OS and a weak function left out of the build all give
// null. CompactAllHeaps, for example, resolves for major version 5 but not for 4.
void* coredllExport(std::string_view name, uint32_t osMajor) {
    for (const Export& e : exports())
        if (e.name == name)
            return osMajor >= e.sinceOsMajor ? e.entry : nullptr;
    return nullptr;
}

} // namespace kinglet::device
