#include "image_symbols.h"

#include <algorithm>
#include <llvm/DebugInfo/DWARF/DWARFCompileUnit.h>
#include <llvm/DebugInfo/DWARF/DWARFContext.h>

namespace kinglet::symbols {

namespace {

class ExportSymbols final : public ModuleSymbols {
public:
    explicit ExportSymbols(std::vector<ExportedSymbol> exports) : m_exports(std::move(exports)) {}

    std::optional<SymbolInfo> symbolAt(uint32_t rva) const override {
        // The binary search needs exports sorted by RVA, as PeImage::exports returns them. It
        // stops at the first export above rva, and the one before it is the answer: with exports
        // at 0x1000 and 0x1200, rva 0x1234 gives the second with displacement 0x34.
        auto after = std::upper_bound(
            m_exports.begin(), m_exports.end(), rva,
            [](uint32_t value, const ExportedSymbol& symbol) { return value < symbol.rva; });
        // An rva below the first export has nothing before it, and std::prev would step out of the
        // vector.
        if (after == m_exports.begin())
            return std::nullopt;
        const ExportedSymbol& symbol = *std::prev(after);
        return SymbolInfo{symbol.name, symbol.rva, rva - symbol.rva};
    }

    std::optional<LineInfo> lineAt(uint32_t) const override { return std::nullopt; }
    std::string fileName() const override { return {}; }

private:
    std::vector<ExportedSymbol> m_exports;
};

class DwarfSymbols final : public ModuleSymbols {
public:
    // The initializers read m_image, so it must stay declared before m_context and m_exports.
    // Holding the shared pointer also keeps the object file alive for the context that reads it.
    explicit DwarfSymbols(std::shared_ptr<const PeImage> image)
        : m_image(std::move(image)), m_context(llvm::DWARFContext::create(m_image->object())),
          m_exports(m_image->exports()) {}

    std::optional<SymbolInfo> symbolAt(uint32_t rva) const override {
        uint64_t address = uint64_t(m_image->preferredBase()) + rva;
        auto function = m_context->getDIEsForAddress(address).FunctionDIE;
        uint64_t low = 0, high = 0, section = 0;
        if (function && function.getLowAndHighPC(low, high, section) && low <= address) {
            const char* name = function.getSubroutineName(llvm::DINameKind::ShortName);
            if (name)
                return SymbolInfo{name, uint32_t(low - m_image->preferredBase()),
                                  uint32_t(address - low)};
        }
        if (auto label = labelAt(address))
            return label;
        return m_exports.symbolAt(rva);
    }

    std::optional<LineInfo> lineAt(uint32_t rva) const override {
        uint64_t address = uint64_t(m_image->preferredBase()) + rva;
        auto* unit = m_context->getCompileUnitForAddress(address);
        if (!unit)
            return std::nullopt;
        auto* table = m_context->getLineTableForUnit(unit);
        if (!table)
            return std::nullopt;
        uint32_t index =
            table->lookupAddress({address, llvm::object::SectionedAddress::UndefSection});
        if (index == table->UnknownRowIndex || table->Rows[index].Line == 0)
            return std::nullopt;
        const auto& row = table->Rows[index];
        LineInfo line;
        line.lineNumber = row.Line;
        // The row may start before the address asked for: with base 0x400000, RVA 0x1018 and a row
        // at 0x401010, address is 0x1010 and displacement 8.
        line.address = uint32_t(row.Address.Address - m_image->preferredBase());
        line.displacement = uint32_t(address - row.Address.Address);
        table->getFileNameByIndex(row.File, unit->getCompilationDir(),
                                  llvm::DILineInfoSpecifier::FileLineInfoKind::AbsoluteFilePath,
                                  line.fileName);
        return line;
    }

    std::string fileName() const override { return {}; }

private:
    // Assembly's debug information names its functions by labels alone: the
    // nearest label at or below the address in the unit that covers it.
    std::optional<SymbolInfo> labelAt(uint64_t address) const {
        auto* unit = m_context->getCompileUnitForAddress(address);
        if (!unit)
            return std::nullopt;
        std::optional<SymbolInfo> nearest;
        uint64_t nearestStart = 0;
        for (const llvm::DWARFDie& child : unit->getUnitDIE(false).children()) {
            if (child.getTag() != llvm::dwarf::DW_TAG_label)
                continue;
            auto start = llvm::dwarf::toAddress(child.find(llvm::dwarf::DW_AT_low_pc));
            const char* name = child.getShortName();
            if (!start || !name || *start > address || (nearest && *start < nearestStart))
                continue;
            nearestStart = *start;
            nearest = SymbolInfo{name, uint32_t(*start - m_image->preferredBase()),
                                 uint32_t(address - *start)};
        }
        return nearest;
    }

    std::shared_ptr<const PeImage> m_image;
    std::unique_ptr<llvm::DWARFContext> m_context;
    ExportSymbols m_exports;
};

} // namespace

std::unique_ptr<ModuleSymbols> openDwarfSymbols(std::shared_ptr<const PeImage> image) {
    return std::make_unique<DwarfSymbols>(std::move(image));
}

std::unique_ptr<ModuleSymbols> openExportSymbols(const PeImage& image) {
    return std::make_unique<ExportSymbols>(image.exports());
}

} // namespace kinglet::symbols
