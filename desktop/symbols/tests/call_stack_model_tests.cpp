// A call stack window's model filled from frames in the fixture images:
// title, rows, details, the source pane, the extent, Locate Symbol and
// resolving again.

#include "expected_text.h"
#include "image_fixtures.h"
#include "kinglet/protocol/text.h"
#include "kinglet/symbols/call_stack_model.h"

#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <sstream>

namespace kinglet::symbols {
namespace {

using testing::Format;
using testing::Format16;
using testing::ImageFixtures;
using testing::TempFolder;

constexpr uint32_t kCoreBase = 0x01E00000;
constexpr uint32_t kMissingBase = 0x01C00000;
constexpr uint32_t kOwner = 0x4A2E0012;
constexpr uint32_t kOtherProcess = 0x4A2E0456;
// Rows are measured at a fixed 7 units per character plus 20 of margin, so the expected extent can
// be computed: 40 characters give 300.
constexpr int kRowMargin = 20;
constexpr int kCharWidth = 7;

std::string FileLine(const std::string& path, uint32_t line) {
    std::ifstream in(path);
    std::string text;
    for (uint32_t i = 0; i < line; ++i) {
        std::getline(in, text);
    }
    // getline drops the '\n' alone, so a file with CRLF line ends would leave a '\r' that breaks
    // the comparison with the highlighted text.
    if (!text.empty() && text.back() == '\r') {
        text.pop_back();
    }
    return text;
}

class CallStackModelTest : public ::testing::TestWithParam<const char*> {
protected:
    // Members are initialised in declaration order, so fixtures, symbolPath and validated must
    // stay above engine, and mappings above model, whose constructors take them.
    CallStackModelTest()
        : fixtures(GetParam()), symbolPath(fixtures.folder().string()),
          engine(symbolPath, validated),
          model(
              {kOwner, 0x0BAD0001, u"explorer.exe"}, mappings,
              [](const std::u16string& row) { return int(row.size()) * kCharWidth; }, kRowMargin) {
        const auto& core = fixtures.image("coredll.dll");
        device[kCoreBase] = DeviceModule{kCoreBase, core.sizeOfImage, 0, 0, 0, "coredll.dll"};
        device[kMissingBase] = DeviceModule{kMissingBase, 0x10000, 0, 0, 0, "oemdrv.dll"};
        const auto& wait = core.function("KernelTrapWait");
        waitFile = wait.file;
        waitLine = wait.lines.at(1);
        // Three frames with different outcomes: one byte into a known line with parameters to
        // display, a function without lines, and a module the PC has no image of, running in
        // another process.
        frames = {
            {kCoreBase + waitLine.rva + 1, 0x1FFF00, kOwner, {1, 2, 3, 0xCAFE}},
            {kCoreBase + core.functionsWithoutLines.at(0).linesEndBefore + 150,
             0x1FFF40,
             kOwner,
             {}},
            {kMissingBase + 0x1234, 0x1FFF80, kOtherProcess, {}},
        };
    }

    void SetUp() override { ASSERT_TRUE(engine.initialise(this)); }

    ImageFixtures fixtures;
    std::string symbolPath;
    int32_t validated = 0;
    SymbolEngine engine;
    SourcePathMappings mappings;
    CallStackModel model;
    std::map<uint32_t, DeviceModule> device;
    std::string waitFile;
    testing::FixtureLine waitLine;
    std::vector<RawCallFrame> frames;
    DeviceModuleQuery query = [this](uint32_t address, DeviceModule& module) {
        for (const auto& [base, known] : device) {
            if (address >= base && address - base < known.size) {
                module = known;
                return true;
            }
        }
        return false;
    };
};

TEST_P(CallStackModelTest, FramesBecomeRowsAndTheFirstIsSelectedWithItsDetails) {
    EXPECT_EQ(CallStackTitle(model.Thread()),
              u"Call Stack - explorer.exe [PID:4A2E0012, TID:0BAD0001)]");
    model.AddFrames(engine, query, frames);
    ASSERT_EQ(model.Rows().size(), 3u);
    EXPECT_EQ(model.Rows()[0], callStackRowText(model.Entries()[0]));
    EXPECT_EQ(model.Entries()[0].symbols.function, "KernelTrapWait");
    EXPECT_EQ(model.Rows()[2], Format16("oemdrv.dll!0x%08x() (In proc 0x%08x)",
                                        kMissingBase + 0x1234, kOtherProcess));
    ASSERT_EQ(model.Selection(), 0u);

    CallStackModel::SelectionView view = model.ShowSelection(false);
    // Details are padded to eight upper-case hex digits, so 0xCAFE shows as 0000CAFE, while the
    // row texts print addresses in lower case.
    EXPECT_EQ(view.details.params[0], "00000001");
    EXPECT_EQ(view.details.params[3], "0000CAFE");
    EXPECT_EQ(view.details.framePointer, "001FFF00");
    EXPECT_EQ(view.details.currentProcess, "4A2E0012");
    EXPECT_EQ(view.details.sourcePath, waitFile);
    EXPECT_EQ(view.details.location, Format("KernelTrapWait() Line: %d, Address: 0x%08X",
                                            int(waitLine.line), frames[0].returnAddress));
    EXPECT_FALSE(view.source.found) << "the pane is hidden";

    // A frame in a module with symbols but no line information.
    model.Select(1);
    // With no source file to name, the path field falls back to the module and the location leaves
    // out the function, though the frame has one.
    view = model.ShowSelection(true);
    EXPECT_EQ(view.details.sourcePath, "coredll.dll");
    EXPECT_EQ(view.details.location, Format("Address: 0x%08X", frames[1].returnAddress));
    EXPECT_FALSE(view.source.found);
    EXPECT_FALSE(model.Pane().IsShowing());
}

TEST_P(CallStackModelTest, TheSourcePaneShowsTheFrameLineOfTheFixtureSource) {
    model.AddFrames(engine, query, frames);
    const CallStackModel::SelectionView view = model.ShowSelection(true);
    ASSERT_TRUE(view.source.found);
    ASSERT_TRUE(view.source.reload);
    const LineHighlight& h = view.source.highlight;
    // The highlight's start and end are offsets into the pane's text, and the range excludes the
    // line break, as FileLine's result does.
    EXPECT_EQ(protocol::Utf16ToUtf8(view.source.text.substr(h.start, h.end - h.start)),
              FileLine(waitFile, waitLine.line));
    EXPECT_EQ(h.firstVisibleLine, waitLine.line > 5 ? waitLine.line - 5 : 0);

    // The user points the frame at another copy of the source.
    TempFolder temp;
    const auto copy = temp.path() / "picked.c";
    std::filesystem::copy_file(waitFile, copy);
    // The choice is stored for the selected frame and wins over the path from the image's line
    // information at the next ShowSelection.
    model.SetSelectedSourceFile(copy.string());
    const CallStackModel::SelectionView picked = model.ShowSelection(true);
    ASSERT_TRUE(picked.source.found);
    EXPECT_EQ(picked.details.sourcePath, copy.string());
}

TEST_P(CallStackModelTest, TheExtentFollowsTheWidestRowAndNeverShrinks) {
    model.AddFrames(engine, query, frames);
    std::size_t widest = 0;
    for (const auto& row : model.Rows()) {
        widest = std::max(widest, row.size());
    }
    EXPECT_EQ(model.HorizontalExtent(), int(widest) * kCharWidth + kRowMargin);

    // A row added under a long module text, which resolves to a short row.
    CallStackEntry longRow;
    longRow.ownerProcess = kOwner;
    longRow.frame = frames[1];
    longRow.frame.currentProcess = kOwner;
    // This entry is built without resolveCallStackFrame, so the address that the engine's resolve
    // looks up has to be set by hand.
    longRow.symbols.address = frames[1].returnAddress;
    longRow.symbols.module = std::string(300, 'm');
    model.AddFrame(longRow);
    const int longExtent = int(model.Rows().back().size()) * kCharWidth + kRowMargin;
    EXPECT_EQ(model.HorizontalExtent(), longExtent);

    // Resolving puts the registered image's name in place of the 300 characters, so the row
    // shrinks while the extent keeps its maximum.
    model.ResolveAllAgain(engine);
    EXPECT_LT(int(model.Rows().back().size()) * kCharWidth + kRowMargin, longExtent);
    EXPECT_EQ(model.HorizontalExtent(), longExtent);
}

TEST_P(CallStackModelTest, LocateSymbolRegistersTheImageFromAFolderAndResolvesEveryRow) {
    // The engine reads this string again on reset, so clearing it gives the new context an empty
    // path and leaves the coredll frames with the device's module name alone.
    symbolPath.clear();
    ASSERT_TRUE(engine.reset());
    model.AddFrames(engine, query, frames);
    ASSERT_EQ(model.Rows()[0], Format16("coredll.dll!0x%08x()", frames[0].returnAddress));

    TempFolder empty;
    EXPECT_FALSE(model.FolderHoldsSelectedImage(engine, empty.path().string()));
    EXPECT_FALSE(model.LocateSymbol(engine, empty.path().string()));
    // A folder without the image must not stay on the search path.
    EXPECT_EQ(engine.searchPath(), "");

    const std::string folder = fixtures.folder().string();
    EXPECT_TRUE(model.FolderHoldsSelectedImage(engine, folder));
    ASSERT_TRUE(model.LocateSymbol(engine, folder + "/"));
    // The folder is appended behind a separator even when the old path is empty, and its trailing
    // slash is kept.
    EXPECT_EQ(engine.searchPath(), ";" + folder + "/");
    // The engine searches with its own copy of the path during validation while the context holds
    // another, so the two must agree.
    EXPECT_EQ(engine.context()->searchPath(), engine.searchPath());
    EXPECT_EQ(model.Entries()[0].symbols.function, "KernelTrapWait");
    // The registered name has a single slash before the file although the folder was given with a
    // trailing one.
    EXPECT_EQ(model.Entries()[1].symbols.module, folder + "/coredll.dll")
        << "the image as registered from the folder";
    EXPECT_FALSE(model.Entries()[1].symbols.function.empty()) << "every row resolved again";
    EXPECT_EQ(model.Rows()[0], callStackRowText(model.Entries()[0]));
    // The engine finds no module at this address, so resolve returns false without touching the
    // frame's texts.
    EXPECT_EQ(model.Rows()[2], Format16("oemdrv.dll!0x%08x() (In proc 0x%08x)",
                                        kMissingBase + 0x1234, kOtherProcess))
        << "a row that resolves to nothing keeps its text";
    EXPECT_EQ(model.Selection(), 0u);
}

// The parameter selects the processor whose fixture images are loaded, so the expected addresses
// and lines come from that build.
INSTANTIATE_TEST_SUITE_P(Images, CallStackModelTest, ::testing::Values("x86", "ARM"));

} // namespace
} // namespace kinglet::symbols
