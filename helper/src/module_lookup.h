// Which image or module holds an address, and which file mapping starts at one.
#pragma once

#include <cstdint>
#include <string>

namespace kinglet::helper {

struct FoundModule {
    uint32_t base = 0;
    uint32_t size = 0;
    std::u16string name;
};

// The module of the kernel's module list (or of tool-help's module snapshot
// when the kernel keeps no list) that holds the address; in kernel mode.
bool FindListedModule(uint32_t address, bool fullPath, FoundModule& found);

int32_t FindModuleByAddress(uint32_t address, char16_t* name, uint32_t nameUnits, uint32_t* base,
                            uint32_t* size, int32_t fullPath);
int32_t GetMappedFileName(uint32_t address, char16_t* name, uint32_t nameUnits);

// Copies a text into a caller's buffer of `units` units, NUL included.
void CopyText(const std::u16string& text, char16_t* out, uint32_t units);

} // namespace kinglet::helper
