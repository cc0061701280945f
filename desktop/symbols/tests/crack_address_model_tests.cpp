// The crack-address dialog's Parse, Pick module and Crack on the fixture
// images, with a device that knows where it loaded coredll.

#include "expected_text.h"
#include "image_fixtures.h"
#include "kinglet/protocol/text.h"
#include "kinglet/symbols/crack_address_model.h"

#include <fstream>
#include <gtest/gtest.h>

namespace kinglet::symbols {
namespace {

using testing::Format;
using testing::Format16;
using testing::ImageFixtures;
using testing::TempFolder;

constexpr uint32_t kCoreBase = 0x01E00000;

// The members depend on their order. fixtures must be read before core and wait can refer into it,
// and symbolPath, validated and mappings must exist before model is built from them. Tests change
// symbolPath and mappings after construction and expect the model to act on the new values.
class CrackAddressModelTest : public ::testing::TestWithParam<const char*> {
protected:
    CrackAddressModelTest()
        : fixtures(GetParam()), core(fixtures.image("coredll.dll")),
          wait(core.function("KernelTrapWait")), symbolPath(fixtures.folder().string()),
          model({symbolPath, validated, mappings}) {}

    // The device: coredll at kCoreBase; every question is remembered.
    bool DeviceModuleAt(uint32_t address, DeviceModule& module) {
        asked.push_back(address);
        // The lower bound is tested first, so the unsigned subtraction cannot wrap. The end is
        // exclusive: kCoreBase + sizeOfImage already belongs to no module.
        if (address < kCoreBase || address - kCoreBase >= core.sizeOfImage) {
            return false;
        }
        module = DeviceModule{kCoreBase, core.sizeOfImage, 0, 0, 0, "coredll.dll"};
        return true;
    }
    // The returned query captures the fixture and writes to asked, so it must not be used after
    // the test object is gone.
    DeviceModuleQuery Device() {
        return [this](uint32_t a, DeviceModule& m) { return DeviceModuleAt(a, m); };
    }

    ImageFixtures fixtures;
    const testing::FixtureImage& core;
    const testing::FixtureFunction& wait;
    std::string symbolPath;
    int32_t validated = 1;
    SourcePathMappings mappings;
    CrackAddressModel model;
    std::vector<uint32_t> asked;
};

TEST_P(CrackAddressModelTest, ParseFindsTheModuleItsBaseAndItsImage) {
    const uint32_t address = kCoreBase + wait.lines.at(0).rva;
    model.addressText = Format16("  %x ", address); // "1e..." holds a hex letter
    EXPECT_EQ(model.Parse(Device()), CrackAddressModel::ParseOutcome::Done);
    // Exactly one question reaches the device, and it carries the text read as hexadecimal
    // although it has no 0x prefix.
    EXPECT_EQ(asked, std::vector<uint32_t>{address});
    EXPECT_EQ(model.baseText, Format16("0x%x", kCoreBase));
    EXPECT_EQ(model.modulePath, core.path.string());
    // The list receives the text without the blanks typed around it.
    EXPECT_EQ(model.addressList, std::vector<std::u16string>{Format16("%x", address)});

    model.Parse(Device());
    EXPECT_EQ(model.addressList.size(), 2u) << "duplicates included";

    // A fixed base is kept.
    model.fixedBase = true;
    model.baseText = u"0x10000";
    model.Parse(Device());
    EXPECT_EQ(model.baseText, u"0x10000");

    // An address the device knows no module for leaves the fields alone.
    model.addressText = u"0x00F00000";
    // 0x00F00000 lies below kCoreBase, so the device answers false. The list stays at three
    // entries: two from the first address and one from the Parse with the fixed base.
    model.Parse(Device());
    EXPECT_EQ(model.modulePath, core.path.string());
    EXPECT_EQ(model.baseText, u"0x10000");
    EXPECT_EQ(model.addressList.size(), 3u);
}

TEST_P(CrackAddressModelTest, HexLettersMakeHexForParseButNotForCrack) {
    // "<decimal offset>ab": Parse reads all of it as hex, Crack the decimal
    // digits up to the letters, an offset into the image at base 0.
    const auto& line = wait.lines.at(1);
    // With an rva of 4096 the text is "4098ab": Parse asks about 0x4098AB, while Crack looks up
    // offset 4098. The added 2 puts the address past the first byte of the line's code, so the
    // lookup has to match an address inside the line.
    const std::string text = std::to_string(line.rva + 2) + "ab";
    model.addressText = protocol::Utf8ToUtf16(text);
    model.Parse(Device());
    EXPECT_EQ(asked, std::vector<uint32_t>{uint32_t(std::stoul(text, nullptr, 16))});

    // Every input of Crack is set again, so the result does not depend on what Parse left in the
    // fields. The empty base counts as 0.
    model.addressText = protocol::Utf8ToUtf16(text);
    model.modulePath = core.path.string();
    model.baseText.clear();
    model.Crack();
    EXPECT_EQ(model.locationText, Format("In function KernelTrapWait(), Line %d", int(line.line)));
}

TEST_P(CrackAddressModelTest, CrackingAnOffsetAtBaseZeroUsesThePreferredBase) {
    const auto& line = wait.lines.at(1);
    model.modulePath = core.path.string();
    model.addressText = Format16("0x%x", line.rva + 2);
    model.Crack();
    EXPECT_EQ(model.locationText, Format("In function KernelTrapWait(), Line %d", int(line.line)));
    EXPECT_EQ(model.functionName, "KernelTrapWait");
    EXPECT_EQ(model.sourcePath, wait.file);
    ASSERT_TRUE(model.hasHighlight);
    EXPECT_EQ(model.highlight.firstVisibleLine, line.line > 5 ? line.line - 5 : 0);
    const std::u16string shown = model.sourceText;

    // The same address at the base the device used, pressed twice.
    model.baseText = Format16("0x%X", kCoreBase);
    // Moving both the base and the address by kCoreBase keeps the offset into the image the same,
    // so the function and source text must match the first result. The second press checks that
    // one Crack leaves nothing behind that spoils the next.
    model.addressText = Format16("0x%x", kCoreBase + line.rva + 2);
    model.Crack();
    model.Crack();
    EXPECT_EQ(model.sourceText, shown);
    EXPECT_EQ(model.functionName, "KernelTrapWait");
}

TEST_P(CrackAddressModelTest, TheSourcePathTakesTheFirstApplicableMapping) {
    TempFolder temp;
    const std::filesystem::path recorded(wait.file);
    std::filesystem::copy_file(recorded, temp.path() / recorded.filename());
    // Both keys are prefixes of the recorded path, one with the final slash and one without. The
    // key without it must be chosen although it is added second; the other would lead into
    // /nowhere/.
    mappings[recorded.parent_path().string() + "/"] = "/nowhere/";
    mappings[recorded.parent_path().string()] = temp.path().string();
    model.modulePath = core.path.string();
    model.addressText = Format16("0x%x", wait.lines.at(0).rva);
    model.Crack();
    EXPECT_EQ(model.sourcePath, (temp.path() / recorded.filename()).string());
    EXPECT_FALSE(model.sourceText.empty());

    // A candidate that does not open leaves the pane empty, without a message.
    std::filesystem::remove(temp.path() / recorded.filename());
    // The mapping still applies, but its target is gone, so this Crack has to clear the text that
    // the previous one showed.
    model.Crack();
    EXPECT_TRUE(model.sourceText.empty());
    EXPECT_EQ(model.Status(), "");
}

TEST_P(CrackAddressModelTest, EveryFailureEndsWithItsStatus) {
    const std::string imagePath = core.path.string();
    const auto& noLines = core.functionsWithoutLines.at(0);
    struct Case {
        std::u16string address;
        std::u16string base;
        std::string module;
        bool parse;
        std::string status;
    };
    // The parse flag selects the button that is pressed. In the lookup case the address is
    // 0x1dffff0, sixteen bytes below the given base, so the image loads but holds no such address.
    // The last case picks an offset 150 bytes past the end of the line records before a function
    // that has none.
    const Case cases[] = {
        {u" 0x ", u"", "", true, "Empty address"},
        {u"0", u"", imagePath, true, "Invalid address"}, // and the module path emptied
        {u"0x10", Format16("0x%x", kCoreBase), "/no/such.dll", false,
         Format("Can not load module /no/such.dll at 0x%x", kCoreBase)},
        {Format16("0x%x", kCoreBase - 0x10), Format16("0x%x", kCoreBase), imagePath, false,
         Format("Failed to lookup address: 0x%x", kCoreBase - 0x10)},
        {Format16("0x%x", noLines.linesEndBefore + 150), u"", imagePath, false,
         "Source file path not found"},
    };
    // A new model for each case keeps a status or field of one failure from passing as the result
    // of the next.
    for (const auto& c : cases) {
        CrackAddressModel fresh({symbolPath, validated, mappings});
        fresh.addressText = c.address;
        fresh.baseText = c.base;
        fresh.modulePath = c.module;
        if (c.parse) {
            fresh.Parse(Device());
        } else {
            fresh.Crack();
        }
        EXPECT_EQ(fresh.Status(), c.status) << protocol::Utf16ToUtf8(c.address);
        if (c.status == "Invalid address") {
            EXPECT_TRUE(fresh.modulePath.empty());
        }
    }
}

TEST_P(CrackAddressModelTest, AnImageNotOnTheSearchPathIsPickedByTheUser) {
    symbolPath.clear();
    // The device knows this address, so Parse gets the module's name, but the emptied search path
    // offers no file for it. The bare name then stays in modulePath.
    model.addressText = Format16("0x%x", kCoreBase + 0x1000);
    EXPECT_EQ(model.Parse(Device()), CrackAddressModel::ParseOutcome::PickModule);
    EXPECT_EQ(model.Status(), "Can not find module in search paths");
    EXPECT_EQ(model.modulePath, "coredll.dll");

    // With the base empty and not fixed, picking a file fills in the preferred base of that image,
    // not the base the device reported.
    model.baseText.clear();
    model.PickModule(core.path.string());
    EXPECT_EQ(model.baseText, Format16("0x%x", core.preferredBase));
    EXPECT_EQ(model.Status(), "Loaded module: " + core.path.string());

    model.fixedBase = true;
    model.baseText.clear();
    model.PickModule(core.path.string());
    EXPECT_EQ(model.baseText, u"") << "a fixed base is never written";
    EXPECT_FALSE(model.SetStatus(model.Status())) << "the same status changes nothing";
}

// Each value goes through GetParam to ImageFixtures, which uses it as the name of the folder to
// read.
INSTANTIATE_TEST_SUITE_P(Images, CrackAddressModelTest, ::testing::Values("x86", "ARM"));

} // namespace
} // namespace kinglet::symbols
