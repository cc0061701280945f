#include "pe_image.h"

#include <algorithm>
#include <cstring>
#include <llvm/BinaryFormat/COFF.h>
#include <llvm/Object/CVDebugRecord.h>

namespace kinglet::symbols {

using llvm::object::COFFObjectFile;

namespace {
// True when the call failed; the error is dropped (its entry is skipped).
bool failed(llvm::Error error) {
    if (!error)
        return false;
    llvm::consumeError(std::move(error));
    return true;
}

// True when [at, at + size) lies inside the file's bytes.
bool inFile(const COFFObjectFile& object, const uint8_t* at, uint64_t size) {
    const llvm::StringRef file = object.getData();
    const auto* begin = reinterpret_cast<const uint8_t*>(file.data());
    return at >= begin && size <= file.size() && uint64_t(at - begin) <= file.size() - size;
}

// The file's bytes at rva, found as LLVM's own walks find them (the first
// section whose memory holds rva), when all `size` of them lie inside the
// file; null otherwise. LLVM itself checks only that rva is in a section.
const uint8_t* fileBytesAt(const COFFObjectFile& object, uint32_t rva, uint64_t size) {
    uintptr_t at = 0;
    if (size == 0 || failed(object.getRvaPtr(rva, at)))
        return nullptr;
    const auto* bytes = reinterpret_cast<const uint8_t*>(at);
    return inFile(object, bytes, size) ? bytes : nullptr;
}

bool tableInFile(const COFFObjectFile& object, uint32_t rva, uint64_t size) {
    return size == 0 || fileBytesAt(object, rva, size) != nullptr;
}

// The same for a range that LLVM takes with getRvaAndSizeAsBytes, which finds
// a section holding the whole range and checks it against the section's size
// in memory, not its bytes in the file.
bool rangeInFile(const COFFObjectFile& object, uint32_t rva, uint64_t size) {
    llvm::ArrayRef<uint8_t> bytes;
    return size <= UINT32_MAX &&
           !failed(object.getRvaAndSizeAsBytes(rva, static_cast<uint32_t>(size), bytes)) &&
           inFile(object, bytes.data(), bytes.size());
}

uint32_t le32(const uint8_t* bytes) {
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
           uint32_t(bytes[3]) << 24;
}

// True when every exported name starts in a section and ends with a NUL
// inside the file (LLVM measures each name with strlen).
bool exportNamesEndInFile(const COFFObjectFile& object, const uint8_t* namePointers,
                          uint32_t count) {
    const llvm::StringRef file = object.getData();
    const auto* end = reinterpret_cast<const uint8_t*>(file.data()) + file.size();
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* name = fileBytesAt(object, le32(namePointers + 4 * size_t(i)), 1);
        if (!name || !std::memchr(name, 0, size_t(end - name)))
            return false;
    }
    return true;
}

// LLVM's export walk trusts the export directory: it reads the address, name
// and ordinal tables as far as their counts say and each name up to its NUL,
// past the file when they lie, and a huge count keeps it busy for hours. The
// tables and names must lie in the file before they are walked.
bool exportTablesFit(const COFFObjectFile& object) {
    const llvm::object::data_directory* directory =
        object.getDataDirectory(llvm::COFF::EXPORT_TABLE);
    if (!directory || directory->RelativeVirtualAddress == 0)
        return true; // no exports: nothing to walk
    llvm::object::export_directory_table_entry table;
    const uint8_t* bytes = fileBytesAt(object, directory->RelativeVirtualAddress, sizeof table);
    if (!bytes)
        return false;
    std::memcpy(&table, bytes, sizeof table);
    if (!tableInFile(object, table.ExportAddressTableRVA, 4ull * table.AddressTableEntries) ||
        !tableInFile(object, table.OrdinalTableRVA, 2ull * table.NumberOfNamePointers))
        return false;
    if (table.NumberOfNamePointers == 0)
        return true;
    const uint8_t* names =
        fileBytesAt(object, table.NamePointerRVA, 4ull * table.NumberOfNamePointers);
    return names && exportNamesEndInFile(object, names, table.NumberOfNamePointers);
}
} // namespace

PeImage::PeImage(llvm::object::OwningBinary<llvm::object::Binary> binary)
    : m_binary(std::move(binary)), m_object(llvm::cast<COFFObjectFile>(m_binary.getBinary())) {}

llvm::Expected<PeImage> PeImage::open(const std::string& path) {
    auto binary = llvm::object::createBinary(path);
    if (!binary)
        return binary.takeError();
    auto* coff = llvm::dyn_cast<COFFObjectFile>(binary->getBinary());
    if (!coff || !coff->getDOSHeader())
        return llvm::createStringError(llvm::inconvertibleErrorCode(), "%s is not a PE image",
                                       path.c_str());
    return PeImage(std::move(*binary));
}

uint32_t PeImage::sizeOfImage() const {
    if (auto* pe32 = m_object->getPE32Header())
        return pe32->SizeOfImage;
    if (auto* pe64 = m_object->getPE32PlusHeader())
        return pe64->SizeOfImage;
    return 0;
}

bool PeImage::isX86() const {
    return m_object->getMachine() == llvm::COFF::IMAGE_FILE_MACHINE_I386;
}

bool PeImage::hasDwarf() const {
    for (const auto& section : m_object->sections()) {
        auto name = section.getName();
        if (name && *name == ".debug_info")
            return true;
        if (!name)
            llvm::consumeError(name.takeError());
    }
    return false;
}

std::optional<PeImage::PdbReference> PeImage::pdbReference() const {
    // LLVM reads the debug directory and the CodeView record as far as their
    // sizes say; both must lie in the file before it does.
    const llvm::object::data_directory* directory =
        m_object->getDataDirectory(llvm::COFF::DEBUG_DIRECTORY);
    if (!directory || !tableInFile(*m_object, directory->RelativeVirtualAddress, directory->Size))
        return std::nullopt;
    for (const llvm::object::debug_directory& entry : m_object->debug_directories()) {
        if (entry.Type != llvm::COFF::IMAGE_DEBUG_TYPE_CODEVIEW)
            continue;
        // The first CodeView record names the program database.
        const llvm::codeview::DebugInfo* info = nullptr;
        llvm::StringRef fileName;
        if (!rangeInFile(*m_object, entry.AddressOfRawData, entry.SizeOfData) ||
            failed(m_object->getDebugPDBInfo(&entry, info, fileName)) || !info ||
            info->Signature.CVSignature != llvm::OMF::Signature::PDB70)
            return std::nullopt;
        PdbReference reference;
        reference.fileName = fileName.str();
        std::memcpy(reference.guid.data(), info->PDB70.Signature, reference.guid.size());
        return reference;
    }
    return std::nullopt;
}

std::vector<ExportedSymbol> PeImage::exports() const {
    std::vector<ExportedSymbol> result;
    if (!exportTablesFit(*m_object))
        return result;
    for (const auto& entry : m_object->export_directories()) {
        llvm::StringRef name;
        uint32_t rva = 0;
        bool forwarder = false;
        // An entry LLVM cannot read is simply not offered as a symbol.
        if (failed(entry.getSymbolName(name)) || failed(entry.getExportRVA(rva)) ||
            failed(entry.isForwarder(forwarder)))
            continue;
        // ARM exports carry the Thumb bit; the code starts at the even address.
        if (m_object->getMachine() == llvm::COFF::IMAGE_FILE_MACHINE_ARMNT)
            rva &= ~1u;
        if (!name.empty() && !forwarder)
            result.push_back({rva, name.str()});
    }
    std::sort(result.begin(), result.end(),
              [](const ExportedSymbol& a, const ExportedSymbol& b) { return a.rva < b.rva; });
    return result;
}

} // namespace kinglet::symbols
