// Resolution of addresses inside the device images built for x86 and ARM,
// checked against what the images' manifest read from the same files.

#include "image_fixtures.h"
#include "kinglet/symbols/symbol_engine.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace kinglet::symbols {
namespace {

using testing::FixtureFunction;
using testing::FixtureLine;
using testing::ImageFixtures;
using testing::TempFolder;

// Each test runs once for "x86" and once for "ARM", the parameter that selects the image folder.
// That folder supplies both the expected values and the engine's search path. No module is loaded
// at the start; tests load the ones they need.
class SymbolEngineTest : public ::testing::TestWithParam<const char*> {
protected:
    SymbolEngineTest()
        : fixtures(GetParam()), symbolPath(fixtures.folder().string()),
          engine(symbolPath, validated) {}

    // The fixture's own address is the handle of the engine's context. A handle can be initialised
    // only once at a time, so another engine in a test needs a different one.
    void SetUp() override { ASSERT_TRUE(engine.initialise(this)); }

    // A base of 0 asks for the image's preferred base. The result is the base the module was
    // given, or 0 when it could not be loaded.
    uint32_t load(const std::string& name, uint32_t base) {
        return engine.loadModule(name, "", base, 0, nullptr);
    }

    // Uses EXPECT because the fatal ASSERT macros work only in functions that return void. After a
    // failure the frame is still returned, and the caller's own checks go on.
    FrameSymbols resolveAt(uint32_t address) {
        FrameSymbols frame;
        frame.address = address;
        EXPECT_TRUE(engine.resolve(frame)) << std::hex << address;
        return frame;
    }

    ImageFixtures fixtures;
    // Must stay declared before the engine, as must `validated`, because members are initialised
    // in declaration order and the engine's constructor takes both. The engine also looks at this
    // very string again on reset(), which is how tests change the search path.
    std::string symbolPath;
    int32_t validated = 1;
    SymbolEngine engine;
};

// Every line entry of every function of three images, asked in the middle
// of the entry's code, with the libraries away from their preferred bases.
// netui's x86 build carries DWARF instead of a program database.
TEST_P(SymbolEngineTest, ResolvesEveryLineOfTheImagesAtTheirRegisteredBases) {
    const uint32_t coreBase = 0x02100000;
    const uint32_t netuiBase = 0x02300000;
    ASSERT_EQ(load("coredll.dll", coreBase), coreBase);
    ASSERT_EQ(load("netui.dll", netuiBase), netuiBase);
    const auto& explorer = fixtures.image("explorer.exe");
    ASSERT_EQ(load("explorer.exe", 0), explorer.preferredBase);

    int checked = 0;
    for (auto [name, base] : {std::pair{"coredll.dll", coreBase}, std::pair{"netui.dll", netuiBase},
                              std::pair{"explorer.exe", explorer.preferredBase}}) {
        for (const FixtureFunction& function : fixtures.image(name).functions) {
            for (std::size_t i = 0; i < function.lines.size(); ++i) {
                // An entry's code runs up to the next entry, or to the function's end for the last
                // one. Entries at 0x100 and 0x10A give a length of 10, so the address asked is
                // 0x105 and the expected displacement is 5.
                uint32_t end = i + 1 < function.lines.size() ? function.lines[i + 1].rva
                                                             : function.rva + function.length;
                uint32_t length = end - function.lines[i].rva;
                // One byte has no middle apart from its start, and two entries at the same rva
                // give a length of 0.
                if (length < 2)
                    continue;
                uint32_t address = base + function.lines[i].rva + length / 2;
                FrameSymbols frame = resolveAt(address);
                SCOPED_TRACE(function.name + " line " + std::to_string(function.lines[i].line));
                EXPECT_EQ(frame.module, name);
                EXPECT_EQ(frame.function, function.name);
                EXPECT_EQ(frame.hasLine, 1u);
                EXPECT_EQ(frame.sourceFile, function.file);
                EXPECT_EQ(frame.line, function.lines[i].line);
                EXPECT_EQ(frame.displacement, length / 2);

                LookupResult raw;
                // lookup() reports what it found as flags, and all three are expected here. Its
                // symbolDisplacement counts from the function's start, while the frame's
                // displacement above counts from the start of the line.
                ASSERT_EQ(engine.lookup(address, raw), kModuleKnown | kSymbolFound | kLineFound);
                EXPECT_EQ(raw.symbolDisplacement, address - (base + function.rva));
                ++checked;
            }
        }
    }
    // Keeps the test from passing on fixtures that list no functions or lines.
    EXPECT_GT(checked, 20);
}

// A line found once answers again for every byte of its code and for no
// other: each line's middle, then its first and its last byte, then the
// first byte of the line after it.
TEST_P(SymbolEngineTest, EveryByteOfALineResolvesToItAgain) {
    const uint32_t base = 0x02100000;
    ASSERT_EQ(load("coredll.dll", base), base);
    int checked = 0;
    for (const FixtureFunction& function : fixtures.image("coredll.dll").functions) {
        for (std::size_t i = 0; i + 1 < function.lines.size(); ++i) {
            const uint32_t start = function.lines[i].rva;
            const uint32_t length = function.lines[i + 1].rva - start;
            if (length < 2 || function.lines[i + 1].line == function.lines[i].line)
                continue;
            SCOPED_TRACE(function.name + " line " + std::to_string(function.lines[i].line));
            for (uint32_t offset : {length / 2, 0u, length - 1}) {
                const FrameSymbols frame = resolveAt(base + start + offset);
                EXPECT_EQ(frame.line, function.lines[i].line) << offset;
                EXPECT_EQ(frame.displacement, offset);
            }
            const FrameSymbols next = resolveAt(base + function.lines[i + 1].rva);
            EXPECT_EQ(next.line, function.lines[i + 1].line);
            EXPECT_EQ(next.displacement, 0u);
            ++checked;
        }
    }
    EXPECT_GT(checked, 5);
}

// Return addresses, as a call stack holds them, resolve to the calling
// function and to one of its lines.
TEST_P(SymbolEngineTest, ReturnAddressesResolveToTheirCallers) {
    int checked = 0;
    uint32_t slot = 0x04000000; // each executable in a process slot of its own
    for (const char* name : {"coredll.dll", "filesys.exe", "gwes.exe", "calc.exe"}) {
        const auto& image = fixtures.image(name);
        // The slot advances before it is used: filesys.exe goes to 0x06000000 plus its preferred
        // base, gwes.exe to 0x08000000 and calc.exe to 0x0A000000 plus theirs. Executables that
        // share a preferred base would otherwise overlap. The library keeps its preferred base.
        uint32_t base = std::string(name).ends_with(".exe")
                            ? (slot += 0x02000000) + image.preferredBase
                            : image.preferredBase;
        ASSERT_EQ(load(name, base), base);
        for (const FixtureFunction& function : image.functions) {
            for (uint32_t rva : function.returnAddresses) {
                // That address is one past the function's code, so it may already belong to the
                // next function and cannot be expected to name the caller.
                if (rva == function.rva + function.length)
                    continue; // a call that never returns ends the function
                FrameSymbols frame = resolveAt(base + rva);
                EXPECT_EQ(frame.function, function.name) << name;
                EXPECT_EQ(frame.hasLine, 1u) << function.name;
                ++checked;
            }
        }
    }
    EXPECT_GT(checked, 10);
}

TEST_P(SymbolEngineTest, AnAddressOutsideEveryModuleResolvesNothingAndLeavesTheFrame) {
    ASSERT_NE(load("coredll.dll", 0x02100000), 0u);
    const auto& core = fixtures.image("coredll.dll");
    FrameSymbols frame;
    frame.address =
        core.preferredBase + core.function("KernelTrapWait").rva; // not registered there
    // Filled in beforehand so that a failed resolve which cleared or overwrote the frame would be
    // noticed.
    frame.module = "coredll.dll";
    EXPECT_FALSE(engine.resolve(frame));
    EXPECT_EQ(frame.module, "coredll.dll");
    EXPECT_TRUE(frame.function.empty());
    LookupResult raw;
    // The end of a module is exclusive: base + sizeOfImage is the first address outside it, and
    // not even kModuleKnown is reported there.
    EXPECT_EQ(engine.lookup(0x02100000 + core.sizeOfImage, raw), 0u);
}

// CoreCacheSync is built without debug information right after the last
// function with lines: addresses in it back off onto that function's last
// line until 100 questions have gone unanswered.
TEST_P(SymbolEngineTest, LineLookupBacksOffUpToNinetyNineBytes) {
    const uint32_t base = 0x02100000;
    ASSERT_EQ(load("coredll.dll", base), base);
    const auto& core = fixtures.image("coredll.dll");
    ASSERT_EQ(core.functionsWithoutLines.size(), 1u);
    const auto& noLines = core.functionsWithoutLines[0];
    const FixtureFunction& before = core.function(noLines.functionBefore);
    // The first byte after the last line's code, so lineEnd - 1 is the last byte that has a line
    // and lineEnd - 1 + back lies exactly `back` bytes beyond it.
    const uint32_t lineEnd = base + noLines.linesEndBefore;
    const uint32_t symbolStart = base + noLines.rva;

    // At 99 the address itself and the 98 bytes before it go unanswered, and the hundredth
    // question finds the line. At 100 the limit is used up first.
    for (uint32_t back : {1u, 2u, 17u, 64u, 98u, 99u}) {
        SCOPED_TRACE(back);
        FrameSymbols frame = resolveAt(lineEnd - 1 + back);
        EXPECT_EQ(frame.hasLine, 1u);
        EXPECT_EQ(frame.line, before.lines.back().line);
        EXPECT_EQ(frame.sourceFile, before.file);
        // After backing off, the displacement is the number of bytes stepped back, not the
        // distance from the line's start as for a direct hit.
        EXPECT_EQ(frame.displacement, back);
        // Below symbolStart the address is not yet in CoreCacheSync, so no function name is
        // required there.
        if (frame.address >= symbolStart) {
            EXPECT_EQ(frame.function, "CoreCacheSync");
        }
    }
    for (uint32_t back : {100u, 101u, 150u}) {
        SCOPED_TRACE(back);
        FrameSymbols frame = resolveAt(lineEnd - 1 + back);
        EXPECT_EQ(frame.hasLine, 0u);
        EXPECT_TRUE(frame.sourceFile.empty());
        EXPECT_EQ(frame.function, "CoreCacheSync");
        EXPECT_EQ(frame.displacement, frame.address - symbolStart); // the symbol's own
    }
}

TEST_P(SymbolEngineTest, TwoContextsKeepTheirOwnModules) {
    int32_t validatedOther = 1;
    SymbolEngine other(symbolPath, validatedOther);
    // Uses its own address as the handle, because the fixture's is already taken by `engine`.
    ASSERT_TRUE(other.initialise(&other));
    ASSERT_EQ(load("coredll.dll", 0x02100000), 0x02100000u);
    ASSERT_EQ(other.loadModule("coredll.dll", "", 0x02400000, 0, nullptr), 0x02400000u);

    uint32_t rva = fixtures.image("coredll.dll").function("WaitForSingleObject").rva;
    FrameSymbols mine, theirs;
    mine.address = 0x02100000 + rva;
    theirs.address = 0x02400000 + rva;
    EXPECT_TRUE(engine.resolve(mine));
    EXPECT_TRUE(other.resolve(theirs));
    EXPECT_EQ(mine.function, "WaitForSingleObject");
    EXPECT_EQ(theirs.function, "WaitForSingleObject");
    FrameSymbols crossed;
    // This address lies inside the other engine's coredll.dll. If the two contexts shared their
    // modules, it would resolve here as well.
    crossed.address = theirs.address;
    EXPECT_FALSE(engine.resolve(crossed));

    SymbolEngine sameHandle(symbolPath, validatedOther);
    EXPECT_FALSE(sameHandle.initialise(this)) << "a handle has one context";
}

TEST_P(SymbolEngineTest, ASymbolPathLongerThan260CharactersIsUsedWhole) {
    // Eleven rounds of 28 characters put 308 characters of missing folders in front of the real
    // one. A path cut at 260 would lose the only folder that holds gwes.exe.
    std::string longPath;
    while (longPath.size() < 300)
        longPath += "/nonexistent/symbols/folder;";
    symbolPath = longPath + fixtures.folder().string();
    ASSERT_TRUE(engine.reset());
    EXPECT_EQ(engine.searchPath().size(), symbolPath.size());
    EXPECT_EQ(load("gwes.exe", 0), fixtures.image("gwes.exe").preferredBase);
}

TEST_P(SymbolEngineTest, ResetDropsModulesAndReadsTheSymbolPathAgain) {
    ASSERT_NE(load("coredll.dll", 0), 0u);
    symbolPath = "/nonexistent";
    ASSERT_TRUE(engine.reset());
    EXPECT_EQ(engine.searchPath(), "/nonexistent");
    // Asks at the base where the module was loaded before the reset, so the missing entry shows
    // that the module list was emptied.
    EXPECT_FALSE(engine.context()->moduleInfo(fixtures.image("coredll.dll").preferredBase));
    EXPECT_EQ(load("coredll.dll", 0), 0u) << "not on the new path";
    // Changes the context's path directly, without a reset. symbolPath still says "/nonexistent",
    // and a later reset() would read that again.
    engine.context()->setSearchPath(fixtures.folder().string());
    EXPECT_NE(load("coredll.dll", 0), 0u);
}

// An image beside another build's program database gets no lines from it;
// its export table still names the exported functions.
TEST_P(SymbolEngineTest, AProgramDatabaseOfAnotherBuildIsNotUsed) {
    TempFolder temp;
    std::filesystem::copy_file(fixtures.folder() / "coredll.dll", temp.path() / "coredll.dll");
    // The foreign database takes the name that belongs to coredll.dll, so a match by file name
    // alone would accept it. Only a comparison of the contents can turn it down.
    std::filesystem::copy_file(fixtures.folder() / "commctrl.pdb", temp.path() / "coredll.pdb");
    symbolPath = temp.path().string();
    ASSERT_TRUE(engine.reset());
    const uint32_t base = 0x02100000;
    ASSERT_EQ(load("coredll.dll", base), base);
    // The module loads even so; the empty symbol file name is the sign that the database was
    // refused.
    EXPECT_TRUE(engine.context()->moduleInfo(base)->symbolFileName.empty());

    uint32_t rva = fixtures.image("coredll.dll").function("WaitForSingleObject").rva;
    // Three bytes past the exported start, so the name has to come from the export below the
    // address, with the distance as its displacement.
    FrameSymbols frame = resolveAt(base + rva + 3);
    EXPECT_EQ(frame.function, "WaitForSingleObject");
    EXPECT_EQ(frame.displacement, 3u);
    EXPECT_EQ(frame.hasLine, 0u);
}

INSTANTIATE_TEST_SUITE_P(Images, SymbolEngineTest, ::testing::Values("x86", "ARM"));

// The OS 4 device's ARM-mode images are assembly whose DWARF has a label, not
// a function entry, per function: an address inside each line of a function
// the export table names resolves to that function and to the line the line
// table gives, the executables seen in a process slot.
TEST(ArmModeImages, ResolveToTheirLabelsAndLines) {
    const ImageFixtures fixtures("ARM/4.20");
    const std::string symbolPath = fixtures.folder().string(); // the engine keeps a reference
    int32_t validated = 1;
    SymbolEngine engine(symbolPath, validated);
    ASSERT_TRUE(engine.initialise(&engine));
    int checked = 0;
    uint32_t slot = 0x04000000;
    for (const char* name : {"armwalk.exe", "armserve.exe", "armlib.dll"}) {
        const auto& image = fixtures.image(name);
        const uint32_t base = std::string(name).ends_with(".exe")
                                  ? (slot += 0x02000000) + image.preferredBase
                                  : image.preferredBase;
        ASSERT_EQ(engine.loadModule(name, "", base, 0, nullptr), base) << name;
        ASSERT_FALSE(image.functions.empty()) << name;
        for (const FixtureFunction& function : image.functions) {
            SCOPED_TRACE(function.name);
            const auto exported = image.exports.find(function.name);
            ASSERT_NE(exported, image.exports.end());
            ASSERT_FALSE(function.lines.empty());
            EXPECT_EQ(function.lines.front().rva, exported->second);
            for (const FixtureLine& line : function.lines) {
                // The second byte of the line's instruction.
                const uint32_t address = base + line.rva + 1;
                FrameSymbols frame;
                frame.address = address;
                ASSERT_TRUE(engine.resolve(frame)) << std::hex << address;
                EXPECT_EQ(frame.module, name);
                EXPECT_EQ(frame.function, function.name);
                EXPECT_EQ(frame.displacement, 1u);
                EXPECT_EQ(frame.hasLine, 1u);
                EXPECT_EQ(frame.line, line.line);
                EXPECT_EQ(frame.sourceFile, function.file);
                LookupResult raw;
                ASSERT_EQ(engine.lookup(address, raw), kModuleKnown | kSymbolFound | kLineFound);
                EXPECT_EQ(raw.symbolDisplacement, address - (base + exported->second));
                ++checked;
            }
        }
    }
    EXPECT_GT(checked, 30);
}

} // namespace
} // namespace kinglet::symbols
