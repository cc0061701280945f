#pragma once

#include <array>
#include <cstdint>
#include <llvm/Object/Binary.h>
#include <llvm/Object/COFF.h>
#include <llvm/Support/Error.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kinglet::symbols {

struct ExportedSymbol {
    uint32_t rva = 0;
    std::string name;
};

// A PE image file opened with LLVM's COFF reader, and the few facts of it
// that symbol loading needs.
class PeImage {
public:
    // Fails for anything that is not a PE image (LLVM checks the "MZ" header
    // and the "PE\0\0" signature).
    static llvm::Expected<PeImage> open(const std::string& path);

    const llvm::object::COFFObjectFile& object() const { return *m_object; }
    uint32_t preferredBase() const { return uint32_t(m_object->getImageBase()); }
    uint32_t sizeOfImage() const;
    uint32_t timeDateStamp() const { return m_object->getTimeDateStamp(); }
    bool isX86() const;
    bool hasDwarf() const;

    // The CodeView record of the debug directory: the program database the
    // image was linked with.
    struct PdbReference {
        std::string fileName;
        std::array<uint8_t, 16> guid{};
    };
    std::optional<PdbReference> pdbReference() const;

    // Named exports, sorted by address.
    std::vector<ExportedSymbol> exports() const;

private:
    explicit PeImage(llvm::object::OwningBinary<llvm::object::Binary> binary);

    llvm::object::OwningBinary<llvm::object::Binary> m_binary;
    const llvm::object::COFFObjectFile* m_object = nullptr;
};

} // namespace kinglet::symbols
