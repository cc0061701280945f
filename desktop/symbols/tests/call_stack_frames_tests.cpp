// Call stack frames resolved through the device's module records and shown
// in the three row forms.

#include "image_fixtures.h"
#include "kinglet/protocol/text.h"
#include "kinglet/symbols/call_stack_frames.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <map>

namespace kinglet::symbols {
namespace {

using testing::ImageFixtures;

// Builds expected rows from printf patterns; text beyond 511 characters would be cut to fit the
// buffer.
std::u16string format(const char* pattern, auto... values) {
    char text[512];
    std::snprintf(text, 512, pattern, values...);
    return protocol::Utf8ToUtf16(text);
}

// Runs the tests against one set of fixture images, with a map playing the device's module list.
// The engine's constructor takes symbolPath and validated, so both are declared, and therefore
// initialised, before it.
class CallStackFramesTest : public ::testing::TestWithParam<const char*> {
protected:
    CallStackFramesTest()
        : fixtures(GetParam()), symbolPath(fixtures.folder().string()),
          engine(symbolPath, validated) {
        // The device's modules: coredll away from its preferred base, and a
        // library that is not on the PC.
        const auto& core = fixtures.image("coredll.dll");
        device[kCoreBase] = DeviceModule{kCoreBase, core.sizeOfImage, 0, 0, 0, "coredll.dll"};
        device[kMissingBase] = DeviceModule{kMissingBase, 0x10000, 0, 0, 0, "oemdrv.dll"};
    }

    // The fixture's own address serves as the context handle, which keeps it distinct from other
    // live fixtures. The check sits here because GoogleTest's fatal assertions cannot be used in a
    // constructor.
    void SetUp() override { ASSERT_TRUE(engine.initialise(this)); }

    // The owner is fixed, so passing another currentProcess produces a frame that runs in a
    // foreign process.
    CallStackEntry frameAt(uint32_t address, uint32_t currentProcess = kOwner) {
        CallStackEntry entry;
        entry.ownerProcess = kOwner;
        entry.frame.returnAddress = address;
        entry.frame.currentProcess = currentProcess;
        resolveCallStackFrame(engine, query, entry);
        return entry;
    }

    static constexpr uint32_t kCoreBase = 0x01E00000;
    static constexpr uint32_t kMissingBase = 0x01C00000;
    static constexpr uint32_t kOwner = 0x4A2E0012;

    ImageFixtures fixtures;
    std::string symbolPath;
    int32_t validated = 0; // the file checks have their own tests
    SymbolEngine engine;
    std::map<uint32_t, DeviceModule> device;
    DeviceModuleQuery query = [this](uint32_t address, DeviceModule& module) {
        for (const auto& [base, known] : device) {
            // Comparing the offset with the size avoids computing base + size, which could
            // overflow; the end address itself is outside.
            if (address >= base && address - base < known.size) {
                module = known;
                return true;
            }
        }
        return false;
    };
};

TEST_P(CallStackFramesTest, RowsTakeTheFormOfWhatResolved) {
    const auto& core = fixtures.image("coredll.dll");
    const auto& wait = core.function("KernelTrapWait");
    const auto& line = wait.lines.at(1);
    // One byte past the start of a line entry, which the expected row shows as +1.
    const uint32_t inWait = kCoreBase + line.rva + 1;
    const auto& noLines = core.functionsWithoutLines.at(0);
    // Lies 150 bytes past the end of the preceding line information, so that the engine's stepping
    // back finds no line and the row takes the function form.
    const uint32_t inCache = kCoreBase + noLines.linesEndBefore + 150;

    struct Case {
        uint32_t address;
        uint32_t currentProcess;
        std::u16string row;
    };
    // In order: a function with a line, a function alone, a device module with no image on the PC,
    // an address in no module, and a frame in another process. Without a module the name before
    // '!' is empty.
    const Case cases[] = {
        {inWait, kOwner,
         format("%s!KernelTrapWait()+1 (line %d) (coredll.dll!0x%08x)", wait.file.c_str(),
                int(line.line), inWait)},
        {inCache, kOwner,
         format("coredll.dll!CoreCacheSync()+%d (0x%08x)", int(inCache - (kCoreBase + noLines.rva)),
                inCache)},
        {kMissingBase + 0x1234, kOwner, format("oemdrv.dll!0x%08x()", kMissingBase + 0x1234)},
        {0x00F00010, kOwner, format("!0x%08x()", 0x00F00010)},
        {kMissingBase + 8, 0x4A2E0456,
         format("oemdrv.dll!0x%08x() (In proc 0x4a2e0456)", kMissingBase + 8)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(callStackRowText(frameAt(c.address, c.currentProcess)), c.row);
    }
}

TEST_P(CallStackFramesTest, TheFirstFrameInAModuleRegistersItForTheRest) {
    const auto& core = fixtures.image("coredll.dll");
    auto first = frameAt(kCoreBase + core.function("WaitForSingleObject").rva + 2);
    EXPECT_EQ(first.symbols.function, "WaitForSingleObject");
    EXPECT_EQ(first.deviceModule.base, kCoreBase);
    ASSERT_TRUE(engine.context()->moduleInfo(kCoreBase));

    device.clear(); // a registered module needs nothing more from the device
    auto second = frameAt(kCoreBase + core.function("Sleep").rva + 2);
    EXPECT_EQ(second.symbols.function, "Sleep");
    EXPECT_EQ(second.symbols.module, "coredll.dll");
    // The empty record shows that the device query supplied nothing for this frame; the names came
    // from the engine's context.
    EXPECT_TRUE(second.deviceModule.fileName.empty());
}

TEST_P(CallStackFramesTest, ASharedLibrarysCodeInAProcessSlotResolvesAtItsSlotZeroBase) {
    // The device names the library at its slot 0 base for an address of
    // its code in a process's slot, as an OS 5 device's module lookup takes
    // such an address back to slot 0 first; the frame keeps the device's
    // address.
    query = [this](uint32_t address, DeviceModule& module) {
        const uint32_t slotZero = address & 0x01FFFFFF;
        if (slotZero - kCoreBase >= device[kCoreBase].size)
            return false;
        module = device[kCoreBase];
        return true;
    };
    const auto& sleep = fixtures.image("coredll.dll").function("Sleep");
    uint32_t line = 0; // of the code 2 bytes into the function
    for (const auto& entry : sleep.lines)
        if (entry.rva <= sleep.rva + 2)
            line = entry.line;
    for (const uint32_t slot : {0x00000000u, 0x0C000000u, 0x40000000u}) {
        const uint32_t address = slot + kCoreBase + sleep.rva + 2;
        auto entry = frameAt(address);
        EXPECT_EQ(entry.symbols.function, "Sleep") << std::hex << address;
        EXPECT_EQ(entry.symbols.line, line) << std::hex << address;
        EXPECT_EQ(entry.symbols.address, address);
        EXPECT_EQ(entry.deviceModule.base, kCoreBase);
    }
    // Past the process slots no library is seen through a slot.
    EXPECT_TRUE(frameAt(0x42000000u + kCoreBase + sleep.rva + 2).symbols.function.empty());

    // A device that knows the library only at its slot 0 addresses, and
    // answers its zero record elsewhere.
    query = [this](uint32_t address, DeviceModule& module) {
        module = address - kCoreBase < device[kCoreBase].size ? device[kCoreBase] : DeviceModule{};
        return true;
    };
    auto entry = frameAt(0x0C000000u + kCoreBase + sleep.rva + 2);
    EXPECT_EQ(entry.symbols.function, "Sleep");
    EXPECT_EQ(entry.symbols.address, 0x0C000000u + kCoreBase + sleep.rva + 2);
}

// loadModule compares the image size with the record before the file checks, so 0x1000 extra bytes
// refuse the image even with validated at 0. The device record still supplies the module name.
TEST_P(CallStackFramesTest, AnImageRefusedByValidationLeavesTheDeviceName) {
    device[kCoreBase].size += 0x1000; // the device's coredll is another build
    auto entry = frameAt(kCoreBase + fixtures.image("coredll.dll").function("Sleep").rva);
    EXPECT_EQ(entry.symbols.module, "coredll.dll");
    EXPECT_TRUE(entry.symbols.function.empty());
    EXPECT_FALSE(engine.context()->moduleInfo(kCoreBase)) << "refused images are unloaded";
}

INSTANTIATE_TEST_SUITE_P(Images, CallStackFramesTest, ::testing::Values("x86", "ARM"));

} // namespace
} // namespace kinglet::symbols
