/*
 * Keeps a list of loaded modules and answers address queries by finding the module that covers the
 * address. loadModule finds the image, settles its range and attaches the best symbols for it.
 * Queries pass the module an address relative to its base and add the base back to the result.
 * Modules never overlap, so at most one can answer for an address.
 */
#include "kinglet/symbols/symbol_context.h"

#include "kinglet/symbols/image_search.h"
#include "module_symbols.h"

namespace kinglet::symbols {

struct SymbolContext::Module {
    ModuleInfo info;
    std::unique_ptr<ModuleSymbols> symbols;

    bool covers(uint32_t address) const {
        // Subtracting after the first test avoids base + size, which wraps to 0 for a module that
        // ends at 4 GiB.
        return address >= info.base && address - info.base < info.size;
    }
    bool overlaps(uint32_t base, uint32_t size) const {
        // The sums are 64-bit for the same reason. Ranges that only touch do not overlap: 0x10000
        // with size 0x1000 and another at 0x11000 can both be loaded.
        return base < uint64_t(info.base) + info.size && info.base < uint64_t(base) + size;
    }
};

SymbolContext::SymbolContext(std::string searchPath) : m_searchPath(std::move(searchPath)) {}

// Defined here, where Module is a complete type that can be deleted.
SymbolContext::~SymbolContext() = default;

// Returns the base actually used, or 0 on failure, in which case the list is unchanged.
uint32_t SymbolContext::loadModule(const std::string& imageName, uint32_t base, uint32_t size) {
    auto path = findExecutableImage(imageName, m_searchPath);
    if (!path)
        return 0;
    auto opened = PeImage::open(*path);
    if (!opened) {
        llvm::consumeError(opened.takeError());
        return 0;
    }
    auto image = std::make_shared<const PeImage>(std::move(*opened));
    // A base or size of 0 asks for the image's own value.
    if (base == 0)
        base = image->preferredBase();
    if (size == 0)
        size = image->sizeOfImage();
    // The end may be exactly 4 GiB but not beyond: base 0xFFFF0000 with size 0x10000 is accepted.
    // A base still 0 is refused, since 0 is the failure result.
    if (base == 0 || size == 0 || uint64_t(base) + size > (uint64_t(1) << 32))
        return 0;
    // The list is searched in load order with the first match winning, so an overlap would hide
    // part of the newer module. Loading the same image twice at one base also fails here.
    for (const auto& module : m_modules) {
        if (module->overlaps(base, size))
            return 0;
    }
    auto module = std::make_unique<Module>();
    module->info.base = base;
    module->info.size = size;
    module->info.imageSize = image->sizeOfImage();
    module->info.timeDateStamp = image->timeDateStamp();
    module->info.imageName = imageName;
    module->info.loadedImageName = *path;
    module->symbols = loadModuleSymbols(image, *path, m_searchPath);
    module->info.symbolFileName = module->symbols->fileName();
    m_modules.push_back(std::move(module));
    return base;
}

// Takes the exact base that loadModule returned; an address inside the module does not match.
bool SymbolContext::unloadModule(uint32_t base) {
    for (auto it = m_modules.begin(); it != m_modules.end(); ++it) {
        if ((*it)->info.base == base) {
            m_modules.erase(it);
            return true;
        }
    }
    return false;
}

const SymbolContext::Module* SymbolContext::moduleCovering(uint32_t address) const {
    for (const auto& module : m_modules) {
        if (module->covers(address))
            return module.get();
    }
    return nullptr;
}

std::optional<ModuleInfo> SymbolContext::moduleInfo(uint32_t address) const {
    if (const Module* module = moduleCovering(address))
        return module->info;
    return std::nullopt;
}

std::optional<SymbolInfo> SymbolContext::symbolAt(uint32_t address) const {
    const Module* module = moduleCovering(address);
    if (!module)
        return std::nullopt;
    auto symbol = module->symbols->symbolAt(address - module->info.base);
    // Only the start address moves; the displacement is the same in both forms. With base
    // 0x400000, address 0x401234 is asked as 0x1234, and a function at RVA 0x1200 comes back as
    // 0x401200 with displacement 0x34.
    if (symbol)
        symbol->address += module->info.base;
    return symbol;
}

std::optional<LineInfo> SymbolContext::lineAt(uint32_t address) const {
    const Module* module = moduleCovering(address);
    if (!module)
        return std::nullopt;
    auto line = module->symbols->lineAt(address - module->info.base);
    if (line)
        line->address += module->info.base;
    return line;
}

} // namespace kinglet::symbols
