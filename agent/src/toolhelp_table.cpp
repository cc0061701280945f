#include "toolhelp_table.h"

#include "ceapi/modules.h"

namespace kinglet::agent {
namespace {

template <typename Routine>
bool Resolve(ceapi::Handle library, const char16_t* name, Routine& routine) {
    routine = reinterpret_cast<Routine>(GetProcAddressW(library, name));
    return routine != nullptr;
}

}  // namespace

bool LoadToolhelp(ToolhelpTable& table) {
    ceapi::Handle library = LoadLibraryW(ceapi::kToolhelpLibraryName);
    if (library == 0) {
        return false;
    }
    const auto& names = ceapi::kToolhelpEntryNames;
    bool complete = Resolve(library, names[0], table.CreateToolhelp32Snapshot) &
                    Resolve(library, names[1], table.CloseToolhelp32Snapshot) &
                    Resolve(library, names[2], table.Heap32ListFirst) &
                    Resolve(library, names[3], table.Heap32ListNext) &
                    Resolve(library, names[4], table.Heap32First) &
                    Resolve(library, names[5], table.Heap32Next) &
                    Resolve(library, names[6], table.Toolhelp32ReadProcessMemory) &
                    Resolve(library, names[7], table.Process32First) &
                    Resolve(library, names[8], table.Process32Next) &
                    Resolve(library, names[9], table.Thread32First) &
                    Resolve(library, names[10], table.Thread32Next) &
                    Resolve(library, names[11], table.Module32First) &
                    Resolve(library, names[12], table.Module32Next);
    if (!complete) {
        FreeLibrary(library);
        table = ToolhelpTable{};
        return false;
    }
    return true;
}

}  // namespace kinglet::agent
