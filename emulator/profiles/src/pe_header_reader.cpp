#include "kinglet/emulator/profiles/pe_header_reader.h"

#include "kinglet/emulator/memory/page_flags.h"

#include <cstring>
#include <fstream>
#include <stdexcept>

namespace kinglet::emulator {

namespace {

constexpr uint32_t kScnExecute = 0x20000000;
constexpr uint32_t kScnRead = 0x40000000;
constexpr uint32_t kScnWrite = 0x80000000;
constexpr uint16_t kPe32Magic = 0x10B;
constexpr uint32_t kExportDirectory = 0;
constexpr uint32_t kImportDirectory = 1;
constexpr uint32_t kRelocationDirectory = 5;
constexpr uint32_t kMaxImports = 65536; // descriptors, and functions in all
constexpr uint32_t kOrdinalFlag = 0x80000000;
constexpr uint32_t kComDescriptorDirectory = 14;

// Holds references only, so the byte vector and the path must outlive it.
class Reader {
public:
    Reader(const std::vector<uint8_t>& bytes, const std::filesystem::path& file)
        : m_bytes(bytes), m_file(file) {}

    template <class T> T at(uint64_t offset) const {
        // Testing the offset first keeps the subtraction from wrapping. In a file of 100 bytes, a
        // four-byte read at 98 has 2 bytes left and fails.
        if (offset > m_bytes.size() || m_bytes.size() - offset < sizeof(T))
            fail("is truncated");
        T value;
        // Copied rather than cast, because a file can place a field at an offset not aligned for
        // T.
        std::memcpy(&value, m_bytes.data() + offset, sizeof(T));
        return value;
    }
    std::string cString(uint64_t offset, size_t max) const {
        std::string text;
        // Stops at a zero byte, at max or at the end of the file. A section name that fills its 8
        // bytes has no terminator, so max ends it.
        while (offset < m_bytes.size() && m_bytes[offset] != 0 && text.size() < max)
            text.push_back(char(m_bytes[offset++]));
        return text;
    }
    [[noreturn]] void fail(const std::string& what) const {
        throw std::runtime_error("PE image " + m_file.string() + " " + what);
    }

private:
    const std::vector<uint8_t>& m_bytes;
    const std::filesystem::path& m_file;
};

// File offset of a relative address, through the section that holds it.
uint64_t fileOffsetOf(const PeImage& image, uint32_t rva) {
    // The first section covering the address wins. With virtualAddress 0x1000 and rawOffset 0x400,
    // address 0x1234 gives offset 0x634.
    for (const PeSection& s : image.sections)
        if (rva >= s.virtualAddress && rva < s.virtualAddress + std::max(s.virtualSize, s.rawSize))
            return uint64_t{s.rawOffset} + (rva - s.virtualAddress);
    // Headers are loaded at the same distance from the start as in the file, so the address is its
    // own offset. UINT64_MAX tells the caller that nothing holds it.
    return rva < image.headersSize ? rva : UINT64_MAX;
}

void readExports(PeImage& image, const Reader& r, uint32_t directoryRva) {
    // Takes 64 bits so that a table start plus an index cannot wrap round to a low address; a sum
    // above UINT32_MAX fails like any other address outside the image.
    auto offsetOf = [&](uint64_t rva) {
        const uint64_t offset =
            rva <= UINT32_MAX ? fileOffsetOf(image, static_cast<uint32_t>(rva)) : UINT64_MAX;
        if (offset == UINT64_MAX)
            r.fail("has an export table outside its sections");
        return offset;
    };
    const uint64_t directory = offsetOf(directoryRva);
    const uint32_t nameCount = r.at<uint32_t>(directory + 24);
    const uint32_t functions = r.at<uint32_t>(directory + 28);
    const uint32_t names = r.at<uint32_t>(directory + 32);
    const uint32_t ordinals = r.at<uint32_t>(directory + 36);
    for (uint32_t i = 0; i < nameCount && i < 65536; ++i) {
        const uint64_t nameAt = offsetOf(r.at<uint32_t>(offsetOf(uint64_t{names} + 4 * i)));
        // Names and ordinals run in parallel, but functions are indexed by the ordinal. If entry 2
        // holds ordinal 5, its address is read at functions + 20.
        const uint16_t ordinal = r.at<uint16_t>(offsetOf(uint64_t{ordinals} + 2 * i));
        const uint32_t rva = r.at<uint32_t>(offsetOf(uint64_t{functions} + 4 * ordinal));
        image.exports[r.cString(nameAt, 256)] = rva;
    }
}

uint64_t checkedOffset(const PeImage& image, const Reader& r, uint64_t rva, const char* what) {
    const uint64_t offset =
        rva <= UINT32_MAX ? fileOffsetOf(image, static_cast<uint32_t>(rva)) : UINT64_MAX;
    if (offset == UINT64_MAX)
        r.fail(std::string("has ") + what + " outside its sections");
    return offset;
}

// The import descriptors (20 bytes each, ended by a zero one): each names a
// library, its lookup table and its address table; functions imported by
// ordinal are left to the device's own loader.
void readImports(PeImage& image, const Reader& r, uint32_t directoryRva) {
    for (uint32_t d = 0; d < kMaxImports && image.imports.size() < kMaxImports; ++d) {
        const uint64_t descriptor =
            checkedOffset(image, r, uint64_t{directoryRva} + 20ull * d, "an import table");
        const uint32_t lookup = r.at<uint32_t>(descriptor);
        const uint32_t nameRva = r.at<uint32_t>(descriptor + 12);
        const uint32_t slots = r.at<uint32_t>(descriptor + 16);
        if (nameRva == 0)
            return;
        const std::string library =
            r.cString(checkedOffset(image, r, nameRva, "an import name"), 256);
        const uint32_t names = lookup ? lookup : slots;
        for (uint32_t i = 0; image.imports.size() < kMaxImports; ++i) {
            const uint32_t entry = r.at<uint32_t>(
                checkedOffset(image, r, uint64_t{names} + 4ull * i, "an import table"));
            if (entry == 0)
                break;
            if (entry & kOrdinalFlag)
                continue;
            const uint64_t hint = checkedOffset(image, r, entry, "an import name");
            image.imports.push_back({library, r.cString(hint + 2, 256), slots + 4 * i});
        }
    }
}

// The base relocation blocks: a page's relative address, the block's size,
// then 16-bit entries of type (high 4 bits) and offset in the page.
void readRelocations(PeImage& image, const Reader& r, uint32_t directoryRva,
                     uint32_t directorySize) {
    uint64_t at = 0;
    while (at + 8 <= directorySize) {
        const uint64_t block = checkedOffset(image, r, directoryRva + at, "a relocation block");
        const uint32_t page = r.at<uint32_t>(block);
        const uint32_t size = r.at<uint32_t>(block + 4);
        if (size < 8 || at + size > directorySize)
            r.fail("has a relocation block of a wrong size");
        for (uint32_t e = 8; e + 2 <= size; e += 2) {
            const uint16_t entry = r.at<uint16_t>(block + e);
            const auto type = static_cast<uint16_t>(entry >> 12);
            if (type != 0)
                image.relocations.push_back({page + (entry & 0x0FFFu), type});
        }
        at += size;
    }
}

} // namespace

uint32_t PeSection::protection() const {
    // The read bit plays no part: a section with neither execute nor write becomes read-only.
    const bool x = characteristics & kScnExecute, w = characteristics & kScnWrite;
    if (x && w)
        return kPageExecuteReadWrite;
    if (x)
        return kPageExecuteRead;
    if (w)
        return kPageReadWrite;
    return kPageReadOnly;
}

PeImage readPeImage(const std::filesystem::path& file) {
    PeImage image;
    image.file = file;
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw std::runtime_error("PE image " + file.string() + " cannot be opened");
    image.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    const Reader r(image.bytes, file);
    if (r.at<uint16_t>(0) != 0x5A4D)
        r.fail("has no MZ header");
    const uint32_t pe = r.at<uint32_t>(0x3C);
    if (r.at<uint32_t>(pe) != 0x00004550)
        r.fail("has no PE signature");
    const uint64_t coff = pe + 4;
    image.machine = r.at<uint16_t>(coff);
    const uint16_t sectionCount = r.at<uint16_t>(coff + 2);
    const uint32_t timeStamp = r.at<uint32_t>(coff + 4);
    const uint16_t optionalSize = r.at<uint16_t>(coff + 16);
    image.isDll = (r.at<uint16_t>(coff + 18) & 0x2000) != 0;
    const uint64_t opt = coff + 20;
    if (r.at<uint16_t>(opt) != kPe32Magic)
        r.fail("is not a 32-bit image");
    image.entryPoint = r.at<uint32_t>(opt + 16);
    image.headersSize = r.at<uint32_t>(opt + 60);
    ImageSummary& s = image.summary;
    s.sectionCount = sectionCount;
    s.osMajor = static_cast<uint8_t>(r.at<uint16_t>(opt + 48)); // subsystem version: the CE version
    s.osMinor = static_cast<uint8_t>(r.at<uint16_t>(opt + 50));
    s.stackMax = r.at<uint32_t>(opt + 72);
    s.virtualBase = r.at<uint32_t>(opt + 28);
    s.virtualSize = r.at<uint32_t>(opt + 56);
    s.timeStamp = timeStamp;
    const uint32_t directoryCount = r.at<uint32_t>(opt + 92);
    auto directory = [&](uint32_t index, uint32_t field) -> uint32_t {
        return index < directoryCount ? r.at<uint32_t>(opt + 96 + index * 8 + field) : 0;
    };
    s.section14Address = directory(kComDescriptorDirectory, 0);
    s.section14Size = directory(kComDescriptorDirectory, 4);
    for (uint32_t i = 0; i < sectionCount; ++i) {
        const uint64_t at = opt + optionalSize + i * 40ull;
        PeSection section;
        section.name = r.cString(at, 8);
        section.virtualSize = r.at<uint32_t>(at + 8);
        section.virtualAddress = r.at<uint32_t>(at + 12);
        section.rawSize = r.at<uint32_t>(at + 16);
        section.rawOffset = r.at<uint32_t>(at + 20);
        section.characteristics = r.at<uint32_t>(at + 36);
        if (uint64_t{section.rawOffset} + section.rawSize > image.bytes.size())
            r.fail("has a section past its end");
        image.sections.push_back(section);
    }
    if (directory(kExportDirectory, 0))
        readExports(image, r, directory(kExportDirectory, 0));
    if (directory(kImportDirectory, 0))
        readImports(image, r, directory(kImportDirectory, 0));
    if (directory(kRelocationDirectory, 0))
        readRelocations(image, r, directory(kRelocationDirectory, 0),
                        directory(kRelocationDirectory, 4));
    return image;
}

} // namespace kinglet::emulator
