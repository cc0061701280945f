#include "pe_image.h"

#include <algorithm>
#include <cstring>

#include <llvm/BinaryFormat/COFF.h>
#include <llvm/Object/CVDebugRecord.h>

namespace kinglet::symbols {

using llvm::object::COFFObjectFile;

namespace {
// True when the call failed; the error is dropped (its entry is skipped).
bool failed(llvm::Error error)
{
    if (!error)
        return false;
    llvm::consumeError(std::move(error));
    return true;
}

// True when the bytes lie inside one of the image's sections and inside the
// file (LLVM checks only the section's size in memory, which may exceed its
// bytes in the file).
bool inSections(const COFFObjectFile& object, uint32_t rva, uint64_t size)
{
    if (size == 0)
        return true;
    llvm::ArrayRef<uint8_t> bytes;
    if (size > UINT32_MAX ||
        failed(object.getRvaAndSizeAsBytes(rva, static_cast<uint32_t>(size), bytes)))
        return false;
    const llvm::StringRef file = object.getData();
    const auto* begin = reinterpret_cast<const uint8_t*>(file.data());
    return bytes.data() >= begin && bytes.size() <= file.size() &&
           bytes.data() - begin <= std::ptrdiff_t(file.size() - bytes.size());
}

// LLVM's export walk trusts the export directory's counts: it reads the
// address, name and ordinal tables as far as they say, past the file when they
// lie, and a huge count keeps it busy for hours. The tables must fit in the
// image's sections before they are walked.
bool exportTablesFit(const COFFObjectFile& object)
{
    const llvm::object::data_directory* directory =
        object.getDataDirectory(llvm::COFF::EXPORT_TABLE);
    if (!directory || directory->RelativeVirtualAddress == 0)
        return true;  // no exports: nothing to walk
    llvm::object::export_directory_table_entry table;
    if (!inSections(object, directory->RelativeVirtualAddress, sizeof table))
        return false;
    uintptr_t at = 0;
    if (failed(object.getRvaPtr(directory->RelativeVirtualAddress, at)))
        return false;
    std::memcpy(&table, reinterpret_cast<const void*>(at), sizeof table);
    return inSections(object, table.ExportAddressTableRVA, 4ull * table.AddressTableEntries) &&
           inSections(object, table.NamePointerRVA, 4ull * table.NumberOfNamePointers) &&
           inSections(object, table.OrdinalTableRVA, 2ull * table.NumberOfNamePointers);
}
}  // namespace

PeImage::PeImage(llvm::object::OwningBinary<llvm::object::Binary> binary)
    : m_binary(std::move(binary)),
      m_object(llvm::cast<COFFObjectFile>(m_binary.getBinary()))
{
}

llvm::Expected<PeImage> PeImage::open(const std::string& path)
{
    auto binary = llvm::object::createBinary(path);
    if (!binary)
        return binary.takeError();
    auto* coff = llvm::dyn_cast<COFFObjectFile>(binary->getBinary());
    if (!coff || !coff->getDOSHeader())
        return llvm::createStringError(llvm::inconvertibleErrorCode(),
                                       "%s is not a PE image", path.c_str());
    return PeImage(std::move(*binary));
}

uint32_t PeImage::sizeOfImage() const
{
    if (auto* pe32 = m_object->getPE32Header())
        return pe32->SizeOfImage;
    if (auto* pe64 = m_object->getPE32PlusHeader())
        return pe64->SizeOfImage;
    return 0;
}

bool PeImage::isX86() const
{
    return m_object->getMachine() == llvm::COFF::IMAGE_FILE_MACHINE_I386;
}

bool PeImage::hasDwarf() const
{
    for (const auto& section : m_object->sections()) {
        auto name = section.getName();
        if (name && *name == ".debug_info")
            return true;
        if (!name)
            llvm::consumeError(name.takeError());
    }
    return false;
}

std::optional<PeImage::PdbReference> PeImage::pdbReference() const
{
    // LLVM reads the debug directory and the CodeView record as far as their
    // sizes say; both must lie in the file before it does.
    const llvm::object::data_directory* directory =
        m_object->getDataDirectory(llvm::COFF::DEBUG_DIRECTORY);
    if (!directory || !inSections(*m_object, directory->RelativeVirtualAddress, directory->Size))
        return std::nullopt;
    for (const llvm::object::debug_directory& entry : m_object->debug_directories()) {
        if (entry.Type != llvm::COFF::IMAGE_DEBUG_TYPE_CODEVIEW)
            continue;
        // The first CodeView record names the program database.
        const llvm::codeview::DebugInfo* info = nullptr;
        llvm::StringRef fileName;
        if (!inSections(*m_object, entry.AddressOfRawData, entry.SizeOfData) ||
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

std::vector<ExportedSymbol> PeImage::exports() const
{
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

}  // namespace kinglet::symbols
