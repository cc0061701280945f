// The find-module dialog's Find: the device's module name, or the address
// split by hand at 64 KB.

#include "kinglet/protocol/text.h"
#include "kinglet/symbols/find_module_model.h"

#include <gtest/gtest.h>

namespace kinglet::symbols {
namespace {

TEST(FindModuleModel, FindAsksTheDeviceOrSplitsTheAddressByHand) {
    std::vector<uint32_t> asked;
    const DeviceModuleNameQuery device = [&](uint32_t address) -> std::optional<std::u16string> {
        asked.push_back(address);
        if (address >= 0x01E00000 && address < 0x01E40000) {
            return u"coredll.dll";
        }
        return std::nullopt;
    };
    FindModuleModel model;
    // Reading stops at the letter a, so the address asked about is 1, not 0x1A2B. Find still
    // returns true, because the text held a number.
    model.addressText = u"1a2b";
    EXPECT_TRUE(model.Find(device));
    EXPECT_EQ(asked, std::vector<uint32_t>{1}) << "decimal without the 0x prefix";
    EXPECT_TRUE(model.addressList.empty()) << "the device knew no module";

    model.addressText = u" 0x01E01A2B ";
    EXPECT_TRUE(model.Find(device));
    EXPECT_EQ(model.moduleName, u"coredll.dll");
    // The entry loses its surrounding blanks but keeps the letter case as typed.
    EXPECT_EQ(model.addressList, std::vector<std::u16string>{u"0x01E01A2B"});

    model.manually = true;
    // The upper 16 bits, 0x01E3, give the base 0x01E30000 and the lower 16 the offset 0x1A2B.
    model.addressText = u"0x01E31A2B";
    EXPECT_TRUE(model.Find(device));
    EXPECT_EQ(model.baseText, u"0x01E30000");
    EXPECT_EQ(model.offsetText, u"0x00001A2B");
    EXPECT_EQ(asked.size(), 2u) << "nothing is asked of the device by hand";

    model.addressText = u"0";
    EXPECT_TRUE(model.Find(device));
    EXPECT_EQ(model.moduleName, u"Unknown Module");

    for (const char16_t* nothing : {u"", u"  ", u"0x", u" 0X "}) {
        model.addressText = nothing;
        EXPECT_FALSE(model.Find(device)) << protocol::Utf16ToUtf8(nothing);
    }
    // The top of the address range splits without overflow, leaving 0xFFFF as the offset.
    EXPECT_EQ(SplitAt64K(0xFFFFFFFF).base, 0xFFFF0000u);
}

} // namespace
} // namespace kinglet::symbols
