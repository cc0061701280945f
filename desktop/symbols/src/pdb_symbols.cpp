#include "pdb_symbols.h"

#include "symbol_names.h"

#include <cstring>
#include <llvm/DebugInfo/PDB/IPDBEnumChildren.h>
#include <llvm/DebugInfo/PDB/IPDBLineNumber.h>
#include <llvm/DebugInfo/PDB/IPDBSession.h>
#include <llvm/DebugInfo/PDB/IPDBSourceFile.h>
#include <llvm/DebugInfo/PDB/Native/InfoStream.h>
#include <llvm/DebugInfo/PDB/Native/NativeSession.h>
#include <llvm/DebugInfo/PDB/Native/PDBFile.h>
#include <llvm/DebugInfo/PDB/PDBSymbolFunc.h>
#include <llvm/DebugInfo/PDB/PDBSymbolPublicSymbol.h>
#include <map>

namespace kinglet::symbols {

namespace {

using llvm::pdb::PDB_SymType;

class PdbSymbols final : public ModuleSymbols {
public:
    PdbSymbols(std::unique_ptr<llvm::pdb::IPDBSession> session, std::string path,
               bool undecorateX86Names)
        : m_session(std::move(session)), m_path(std::move(path)),
          m_undecorateX86Names(undecorateX86Names) {}

    std::optional<SymbolInfo> symbolAt(uint32_t rva) const override {
        // A procedure record covers its whole code; the public symbols
        // serve code compiled without debug information (nearest below).
        if (auto known = knownFunctionAt(rva))
            return describe(known->second.name, known->first, rva);
        if (auto function = m_session->findSymbolByRVA(rva, PDB_SymType::Function)) {
            auto* record = llvm::dyn_cast<llvm::pdb::PDBSymbolFunc>(function.get());
            // The start must not lie above rva, or the unsigned displacement in describe would
            // wrap to a huge number.
            if (record && record->getRelativeVirtualAddress() <= rva) {
                uint32_t start = record->getRelativeVirtualAddress();
                // Keyed by start and kept with its length, so a later query anywhere inside this
                // function is answered by knownFunctionAt without asking the session.
                m_knownFunctions[start] = {uint32_t(record->getLength()), record->getName()};
                return describe(record->getName(), start, rva);
            }
        }
        if (auto symbol = m_session->findSymbolByRVA(rva, PDB_SymType::PublicSymbol)) {
            auto* record = llvm::dyn_cast<llvm::pdb::PDBSymbolPublicSymbol>(symbol.get());
            if (record && record->getRelativeVirtualAddress() <= rva) {
                std::string name = record->getName();
                // Public symbols carry linker names, which need turning into readable ones. The
                // flag chosen when the file was opened selects the x86 treatment, because 32-bit
                // x86 decorates even plain C names, as in "_main".
                return describe(m_undecorateX86Names ? undecoratePublicName(name)
                                                     : demangleName(name),
                                record->getRelativeVirtualAddress(), rva);
            }
        }
        return std::nullopt;
    }

    std::optional<LineInfo> lineAt(uint32_t rva) const override {
        if (auto known = knownLineAt(rva)) {
            LineInfo result = known->second.line;
            result.displacement = rva - known->first;
            return result;
        }
        auto lines = m_session->findLineNumbersByRVA(rva, 1);
        if (!lines)
            return std::nullopt;
        while (auto line = lines->getNext()) {
            uint32_t start = line->getRelativeVirtualAddress();
            const uint32_t length = std::max<uint32_t>(line->getLength(), 1);
            if (start > rva || rva - start >= length)
                continue;
            LineInfo result;
            result.lineNumber = line->getLineNumber();
            result.address = start;
            if (auto file = m_session->getSourceFileById(line->getSourceFileId()))
                result.fileName = file->getFileName();
            m_knownLines[start] = {length, result};
            result.displacement = rva - start;
            return result;
        }
        return std::nullopt;
    }

    std::string fileName() const override { return m_path; }

private:
    struct KnownFunction {
        uint32_t length = 0;
        std::string name;
    };

    // The reader finds a procedure by walking its module's records; frames
    // of one stack often share functions, so each one found is kept.
    const std::pair<const uint32_t, KnownFunction>* knownFunctionAt(uint32_t rva) const {
        return covering(m_knownFunctions, rva);
    }

    // Finding a line walks the module's line tables too; each one found is
    // kept the same way (its displacement is set per address asked).
    struct KnownLine {
        uint32_t length = 0;
        LineInfo line;
    };
    const std::pair<const uint32_t, KnownLine>* knownLineAt(uint32_t rva) const {
        return covering(m_knownLines, rva);
    }

    // The kept range (by start, with a length) that holds the address.
    template <class Known>
    static const std::pair<const uint32_t, Known>* covering(const std::map<uint32_t, Known>& kept,
                                                            uint32_t rva) {
        auto after = kept.upper_bound(rva);
        if (after == kept.begin())
            return nullptr;
        const auto& candidate = *std::prev(after);
        return rva - candidate.first < candidate.second.length ? &candidate : nullptr;
    }

    // Callers must pass a start at or below rva. The start goes into the result as an RVA, which
    // SymbolContext later turns into a full address.
    static SymbolInfo describe(std::string name, uint32_t start, uint32_t rva) {
        return SymbolInfo{std::move(name), start, rva - start};
    }

    std::unique_ptr<llvm::pdb::IPDBSession> m_session;
    mutable std::map<uint32_t, KnownFunction> m_knownFunctions; // by start
    mutable std::map<uint32_t, KnownLine> m_knownLines;         // by start
    std::string m_path;
    bool m_undecorateX86Names;
};

// Compares the 16 GUID bytes only. A database whose info stream cannot be read counts as a
// different build.
bool sameBuild(llvm::pdb::NativeSession& session, const PeImage::PdbReference& expected) {
    auto info = session.getPDBFile().getPDBInfoStream();
    if (!info) {
        // LLVM errors must be consumed before they are destroyed, or builds with its error checks
        // enabled abort.
        llvm::consumeError(info.takeError());
        return false;
    }
    auto guid = info->getGuid();
    return std::memcmp(guid.Guid, expected.guid.data(), expected.guid.size()) == 0;
}

} // namespace

std::unique_ptr<ModuleSymbols> openPdbSymbols(const std::string& pdbPath,
                                              const PeImage::PdbReference& expected,
                                              bool undecorateX86Names) {
    std::unique_ptr<llvm::pdb::IPDBSession> session;
    if (auto error = llvm::pdb::NativeSession::createFromPdbPath(pdbPath, session)) {
        llvm::consumeError(std::move(error));
        return nullptr;
    }
    // The cast holds because createFromPdbPath makes a NativeSession, and only that type gives
    // access to the PDB file underneath.
    if (!sameBuild(static_cast<llvm::pdb::NativeSession&>(*session), expected))
        return nullptr;
    return std::make_unique<PdbSymbols>(std::move(session), pdbPath, undecorateX86Names);
}

} // namespace kinglet::symbols
