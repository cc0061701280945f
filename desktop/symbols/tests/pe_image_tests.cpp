/*
 * Checks the PE reader against built device images: one test reads an ARM image's program database
 * reference, the other damages an x86 image and expects its export list to come back empty. The
 * damaging test loads the whole file, walks the PE headers by hand to find the export directory,
 * overwrites one count in a copy and opens that copy from a temporary folder. The walk does not go
 * through PeImage, so the place that gets damaged does not depend on the reader under test.
 */
#include "image_fixtures.h"
#include "pe_image.h"

#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>

namespace kinglet::symbols {
namespace {

using testing::ImageFixtures;
using testing::TempFolder;

std::vector<uint8_t> ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Copies the bytes instead of casting the pointer, because a file offset need not be aligned for a
// uint32_t. Nothing is range-checked: offset + 4 must lie within the bytes.
uint32_t U32At(const std::vector<uint8_t>& bytes, size_t offset) {
    uint32_t value = 0;
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

// The file offset of the export directory of a PE32 image.
size_t ExportDirectoryOffset(const std::vector<uint8_t>& bytes) {
    const size_t pe = U32At(bytes, 0x3C);
    // The optional header follows the 4-byte signature and the 20-byte file header, hence 24. In
    // PE32 its data directories begin at 96, with the export entry first.
    const size_t optional = pe + 24;
    const uint32_t exportRva = U32At(bytes, optional + 96);
    const uint16_t sectionCount = uint16_t(bytes[pe + 6] | bytes[pe + 7] << 8);
    const uint16_t optionalSize = uint16_t(bytes[pe + 20] | bytes[pe + 21] << 8);
    // Section headers are 40 bytes each. An RVA of 0x5010 in a section at 0x5000 whose raw data
    // starts at file offset 0x400 gives 0x410.
    for (size_t s = optional + optionalSize, i = 0; i < sectionCount; ++i, s += 40) {
        const uint32_t va = U32At(bytes, s + 12), rawSize = U32At(bytes, s + 16);
        if (exportRva >= va && exportRva < va + rawSize)
            return U32At(bytes, s + 20) + (exportRva - va);
    }
    ADD_FAILURE() << "no section holds the export directory";
    return 0;
}

TEST(PeImageFacts, AFixtureNamesItsProgramDatabase) {
    const ImageFixtures fixtures("ARM");
    const auto& coredll = fixtures.image("coredll.dll");
    auto image = PeImage::open(coredll.path.string());
    ASSERT_TRUE(bool(image));
    const auto reference = image->pdbReference();
    ASSERT_TRUE(reference.has_value());
    EXPECT_NE(reference->fileName.find("coredll.pdb"), std::string::npos) << reference->fileName;
    EXPECT_NE(reference->guid, (std::array<uint8_t, 16>{}));
}

TEST(PeImageExports, CountsThatRunPastTheSectionsYieldNoExports) {
    const ImageFixtures fixtures("x86");
    const auto& coredll = fixtures.image("coredll.dll");
    const std::vector<uint8_t> original = ReadFile(coredll.path);
    {
        auto image = PeImage::open(coredll.path.string());
        ASSERT_TRUE(bool(image));
        ASSERT_FALSE(image->exports().empty()); // the fixture has exports to lose
    }
    const size_t directory = ExportDirectoryOffset(original);
    ASSERT_NE(directory, 0u);

    // Address table entries, name pointers: each claimed far beyond the file.
    for (const size_t countField : {size_t{20}, size_t{24}}) {
        SCOPED_TRACE(countField);
        // A fresh copy in each round keeps just one count wrong at a time.
        std::vector<uint8_t> bytes = original;
        const uint32_t huge = 0x40000000;
        std::memcpy(bytes.data() + directory + countField, &huge, sizeof huge);
        const TempFolder folder;
        const auto path = folder.path() / "coredll.dll";
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before it is opened below.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));

        auto image = PeImage::open(path.string());
        ASSERT_TRUE(bool(image));
        EXPECT_TRUE(image->exports().empty());
    }
}

} // namespace
} // namespace kinglet::symbols
