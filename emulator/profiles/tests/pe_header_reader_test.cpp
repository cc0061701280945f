/*
 * Checks the PE image reader against a real built library, first by comparing its results with
 * header fields taken straight from the file's bytes, then by feeding it damaged copies. Each copy
 * starts from the same intact bytes, gets one defect, is written to a temporary file and must be
 * refused with a message naming that defect.
 */
#include "kinglet/emulator/memory/page_flags.h"
#include "kinglet/emulator/profiles/pe_header_reader.h"

#include <fstream>
#include <functional>
#include <gtest/gtest.h>

namespace kinglet::emulator {
namespace {

const std::filesystem::path kCoredll =
    std::filesystem::path(KINGLET_IMAGES_DIR) / "ARM" / "coredll.dll";

std::vector<uint8_t> bytesOf(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Assembles a little-endian word. The top byte is widened to unsigned before its shift, as
// shifting it by 24 as an int could reach the sign bit. There is no range check, so at + 3 must
// lie inside the data.
uint32_t word(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24;
}

TEST(PeImage, ReadsTheSummarySectionsAndExportsOfABuiltImage) {
    const PeImage image = readPeImage(kCoredll);
    const auto bytes = bytesOf(kCoredll);
    // Offset 0x3C of the DOS header holds the position of the PE signature. From there the file
    // header starts at 4 and the optional header at 24, hence the sums below.
    const uint32_t pe = word(bytes, 0x3C);
    EXPECT_EQ(image.summary.timeStamp, word(bytes, pe + 8));
    EXPECT_EQ(image.summary.virtualBase, word(bytes, pe + 24 + 28));
    EXPECT_EQ(image.summary.sectionCount, image.sections.size());
    EXPECT_TRUE(image.isDll);
    EXPECT_EQ(image.summary.osMajor, 5);
    ASSERT_TRUE(image.exports.count("WaitForSingleObject"));
    // Exports are offsets from the image base, not absolute addresses, so they must be below the
    // image's size.
    EXPECT_LT(image.exports.at("WaitForSingleObject"), image.summary.virtualSize);
    bool code = false;
    for (const PeSection& s : image.sections)
        code |= s.protection() == kPageExecuteRead;
    EXPECT_TRUE(code) << "a code section maps execute-read";
}

TEST(PeImage, DamagedImagesAreRefusedWithWhatIsWrong) {
    const auto original = bytesOf(kCoredll);
    const uint32_t pe = word(original, 0x3C);
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> damage;
        const char* message;
    };
    const Case cases[] = {
        {"no MZ", [](auto& b) { b[0] = 'X'; }, "has no MZ header"},
        {"no PE signature", [&](auto& b) { b[pe] = 'X'; }, "has no PE signature"},
        {"truncated headers", [&](auto& b) { b.resize(pe + 40); }, "is truncated"},
        {"64-bit optional header",
         [&](auto& b) {
             // Together the two bytes form 0x020B, the magic number of a 64-bit (PE32+) optional
             // header.
             b[pe + 24] = 0x0B;
             b[pe + 25] = 0x02;
         },
         "is not a 32-bit image"},
        {"export table outside the sections",
         [&](auto& b) {
             // In a 32-bit optional header the data directories start at offset 96, and the first
             // one is the export table. The bytes written make its address 0x7FFFFFF0, beyond the
             // image's sections.
             const size_t dir = pe + 24 + 96;
             b[dir] = 0xF0;
             b[dir + 1] = 0xFF;
             b[dir + 2] = 0xFF;
             b[dir + 3] = 0x7F;
         },
         "has an export table outside its sections"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto bytes = original;
        c.damage(bytes);
        const auto file = std::filesystem::path(::testing::TempDir()) / "damaged.dll";
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the reader opens it.
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        try {
            readPeImage(file);
            ADD_FAILURE() << "accepted";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
        std::filesystem::remove(file);
    }
}

} // namespace
} // namespace kinglet::emulator
