// The 13 tool-help entry points as device code keeps them: "toolhelp.dll"
// loaded by name and every entry point resolved by name, once per run.
// Header only: it calls nothing but the declared platform calls.
#pragma once

#include "ceapi/modules.h"
#include "ceapi/toolhelp.h"

namespace ceapi {

struct ToolhelpTable {
    CreateToolhelp32SnapshotRoutine CreateToolhelp32Snapshot = nullptr;
    CloseToolhelp32SnapshotRoutine CloseToolhelp32Snapshot = nullptr;
    Heap32ListFirstRoutine Heap32ListFirst = nullptr;
    Heap32ListNextRoutine Heap32ListNext = nullptr;
    Heap32FirstRoutine Heap32First = nullptr;
    Heap32NextRoutine Heap32Next = nullptr;
    Toolhelp32ReadProcessMemoryRoutine Toolhelp32ReadProcessMemory = nullptr;
    Process32FirstRoutine Process32First = nullptr;
    Process32NextRoutine Process32Next = nullptr;
    Thread32FirstRoutine Thread32First = nullptr;
    Thread32NextRoutine Thread32Next = nullptr;
    Module32FirstRoutine Module32First = nullptr;
    Module32NextRoutine Module32Next = nullptr;
};

namespace detail {
template <typename Routine>
bool ResolveToolhelpEntry(Handle library, const char16_t* name, Routine& routine) {
    routine = reinterpret_cast<Routine>(GetProcAddressW(library, name));
    return routine != nullptr;
}
} // namespace detail

// Loads the library and fills the table. Returns the library, or 0 (with the
// library released and the table empty) when it or any entry point is missing.
inline Handle LoadToolhelpTable(ToolhelpTable& table) {
    const Handle library = LoadLibraryW(kToolhelpLibraryName);
    if (library == 0) {
        return 0;
    }
    const auto& names = kToolhelpEntryNames;
    using detail::ResolveToolhelpEntry;
    const bool complete =
        ResolveToolhelpEntry(library, names[0], table.CreateToolhelp32Snapshot) &
        ResolveToolhelpEntry(library, names[1], table.CloseToolhelp32Snapshot) &
        ResolveToolhelpEntry(library, names[2], table.Heap32ListFirst) &
        ResolveToolhelpEntry(library, names[3], table.Heap32ListNext) &
        ResolveToolhelpEntry(library, names[4], table.Heap32First) &
        ResolveToolhelpEntry(library, names[5], table.Heap32Next) &
        ResolveToolhelpEntry(library, names[6], table.Toolhelp32ReadProcessMemory) &
        ResolveToolhelpEntry(library, names[7], table.Process32First) &
        ResolveToolhelpEntry(library, names[8], table.Process32Next) &
        ResolveToolhelpEntry(library, names[9], table.Thread32First) &
        ResolveToolhelpEntry(library, names[10], table.Thread32Next) &
        ResolveToolhelpEntry(library, names[11], table.Module32First) &
        ResolveToolhelpEntry(library, names[12], table.Module32Next);
    if (!complete) {
        FreeLibrary(library);
        table = ToolhelpTable{};
        return 0;
    }
    return library;
}

} // namespace ceapi
