// Image checks against the device's module record: the size of the image,
// the file's last-write time and size when "Validated Symobls" is on, and
// the PE signature.

#include "image_fixtures.h"
#include "kinglet/symbols/symbol_engine.h"

#include <array>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace kinglet::symbols {
namespace {

using testing::ImageFixtures;
using testing::TempFolder;

// 2024-01-02 03:04:05.1234567 UTC as a POSIX time and as a 64-bit file time.
constexpr time_t kStampSeconds = 1704164645;
constexpr long kStampNanoseconds = 123456700;
// File times count 100-nanosecond steps from 1601, which is 11644473600 seconds before the POSIX
// epoch. 1704164645 + 11644473600 = 13348638245 seconds, times 10000000, plus 1234567 steps for
// the 123456700 nanoseconds, gives this value.
constexpr uint64_t kStampFileTime = 133486382451234567ull;

// The engine is built while symbolPath is still empty; SetUp fills the path before it initialises
// the engine. Both symbolPath and validated are declared ahead of engine, because its constructor
// takes them.
class ImageValidationTest : public ::testing::Test {
protected:
    ImageValidationTest() : fixtures("ARM"), engine(symbolPath, validated) {}

    void SetUp() override {
        image = temp.path() / "coredll.dll";
        std::filesystem::copy_file(fixtures.folder() / "coredll.dll", image);
        std::filesystem::copy_file(fixtures.folder() / "coredll.pdb", temp.path() / "coredll.pdb");
        // The stamp comes after the copy, so the file's time is the one put in the record below,
        // whatever time the copy was given.
        stamp(image);
        symbolPath = temp.path().string();
        ASSERT_TRUE(engine.initialise(this));

        record.base = 0x02100000;
        record.size = fixtures.image("coredll.dll").sizeOfImage;
        record.lastWriteTime = kStampFileTime;
        record.fileSizeHigh = 0;
        record.fileSizeLow = uint32_t(std::filesystem::file_size(image));
        record.fileName = "coredll.dll";
    }

    static void stamp(const std::filesystem::path& path) {
        timespec times[2] = {{kStampSeconds, kStampNanoseconds},
                             {kStampSeconds, kStampNanoseconds}};
        // A failure here returns from stamp only; the caller carries on with the test already
        // marked as failed.
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    }

    bool registeredAtBase() const { return engine.context()->moduleInfo(record.base).has_value(); }

    ImageFixtures fixtures;
    TempFolder temp;
    std::filesystem::path image;
    std::string symbolPath;
    int32_t validated = 1;
    SymbolEngine engine;
    DeviceModule record;
};

TEST_F(ImageValidationTest, LoadModuleKeepsOnlyImagesThatMatchTheDeviceRecord) {
    struct Case {
        const char* what;
        int32_t validation;
        void (*spoil)(DeviceModule&);
        bool accepted;
    };
    // Each case changes one field of a matching record, so a refusal can be traced to that field.
    // The time is off by a single 100-nanosecond step, and the image size counts even with
    // validation off.
    const Case cases[] = {
        {"matching, validation on", 1, [](DeviceModule&) {}, true},
        {"other last-write time, validation on", 1, [](DeviceModule& r) { r.lastWriteTime += 1; },
         false},
        {"other file size, validation on", 1, [](DeviceModule& r) { r.fileSizeLow += 512; }, false},
        {"other file size high word, validation on", 1, [](DeviceModule& r) { r.fileSizeHigh = 1; },
         false},
        {"other image size, validation on", 1, [](DeviceModule& r) { r.size += 0x1000; }, false},
        {"other last-write time, validation off", 0, [](DeviceModule& r) { r.lastWriteTime = 7; },
         true},
        {"other file size, validation off", 0, [](DeviceModule& r) { r.fileSizeLow = 1; }, true},
        {"other image size, validation off", 0, [](DeviceModule& r) { r.size += 0x1000; }, false},
    };
    const DeviceModule good = record;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        validated = c.validation; // read at each validation, not copied
        record = good;
        c.spoil(record);
        // With a record the result is 1 or 0, not the base address as in the call without one.
        uint32_t result = engine.loadModule("coredll.dll", "", record.base, record.size, &record);
        EXPECT_EQ(result, c.accepted ? 1u : 0u);
        EXPECT_EQ(registeredAtBase(), c.accepted) << "a refused image is unloaded";
        // Frees the base again, so that an image accepted in one case does not occupy the address
        // the next case loads at.
        engine.context()->unloadModule(record.base);
    }
}

TEST_F(ImageValidationTest, ValidateImageChoosesTheCandidateFromThePath) {
    // This folder holds a matching image with the right time, so its refusal below comes from how
    // the path is read, not from the file.
    auto dotted = temp.path() / "images.v2";
    std::filesystem::create_directories(dotted);
    std::filesystem::copy_file(image, dotted / "coredll.dll");
    stamp(dotted / "coredll.dll");
    std::ofstream(temp.path() / "notes.dll") << "not an image";
    stamp(temp.path() / "notes.dll");

    struct Case {
        const char* what;
        std::string path;
        bool valid;
    };
    const Case cases[] = {
        {"folder", temp.path().string(), true},
        {"folder with a trailing separator", temp.path().string() + "/", true},
        {"file path", image.string(), true},
        {"folder whose name has a dot is taken for a file", dotted.string(), false},
        {"missing file", (temp.path() / "missing.dll").string(), false},
        {"file that is not a PE image", (temp.path() / "notes.dll").string(), false},
        {"empty: the name is searched", "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(engine.validateImage(record, c.path), c.valid);
    }
    // The empty path leaves only the name to go by, and coredll.dll has to be found from it in the
    // symbol path.
    record.fileName = "coredll"; // no extension: a library
    EXPECT_TRUE(engine.validateImage(record, ""));
}

TEST_F(ImageValidationTest, WithoutARecordLoadModuleReturnsTheBaseUsed) {
    const auto& core = fixtures.image("coredll.dll");
    // A base of 0 leaves the choice to the image, which goes to its preferred address. That module
    // stays loaded, and this is why the next call, asking for the same base, returns 0.
    EXPECT_EQ(engine.loadModule(image.string(), "", 0, 0, nullptr), core.preferredBase);
    EXPECT_EQ(engine.loadModule(image.string(), "", core.preferredBase, 0, nullptr), 0u)
        << "the range is taken";
    EXPECT_EQ(engine.loadModule((temp.path() / "missing.dll").string(), "", 0, 0, nullptr), 0u);
}

} // namespace
} // namespace kinglet::symbols

namespace kinglet::symbols {
namespace {

// Writes the lowest byte first: 0x02100000 becomes 00 00 10 02.
void putU32(std::array<std::byte, 560>& bytes, std::size_t offset, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes[offset + i] = std::byte(value >> (8 * i));
}

// The record as the device sends it: base, size, the file information
// record at 8 (last-write time at 8 + 16, size high and low at 8 + 24 and
// 8 + 28) and the UTF-16 file name at 40.
TEST_F(ImageValidationTest, TheDevicesModuleRecordValidatesTheImageItDescribes) {
    // The array starts zeroed, which supplies the high byte of each character in the name and the
    // zero that ends it.
    std::array<std::byte, 560> bytes{};
    putU32(bytes, 0, record.base);
    putU32(bytes, 4, record.size);
    // The 64-bit time is sent as two halves, low at 24 and high at 28. Swapping them would fail
    // both the comparison of lastWriteTime and the load.
    putU32(bytes, 24, uint32_t(kStampFileTime));
    putU32(bytes, 28, uint32_t(kStampFileTime >> 32));
    putU32(bytes, 32, 0);
    putU32(bytes, 36, record.fileSizeLow);
    const char16_t name[] = u"coredll.dll";
    for (std::size_t i = 0; name[i]; ++i)
        bytes[40 + 2 * i] = std::byte(name[i]);

    DeviceModule fromWire = deviceModuleFrom(protocol::ModuleInfoView(bytes.data()));
    EXPECT_EQ(fromWire.base, record.base);
    EXPECT_EQ(fromWire.lastWriteTime, kStampFileTime);
    EXPECT_EQ(fromWire.fileName, "coredll.dll");
    // Validation is on, so this load also checks the file size decoded from the bytes, which has
    // no expectation of its own above.
    EXPECT_EQ(engine.loadModule("coredll.dll", "", fromWire.base, fromWire.size, &fromWire), 1u);
}

} // namespace
} // namespace kinglet::symbols
