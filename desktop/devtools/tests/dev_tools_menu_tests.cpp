/*
 * Runs DevToolsMenu against a recorded popup: BuildMenu fills the popup from a registry, Update
 * reports the state of a command ID, and Command carries one out. RecordedMenu turns each
 * successful append into a line of text, so a test can compare layout and numbering at once. The
 * IDs that Update and Command understand are those given out by BuildMenu, so each test builds the
 * menu first.
 */
#include "kinglet/devtools/dev_tools_menu.h"
#include "registry_rows.h"

#include <gtest/gtest.h>

namespace kinglet::devtools {
namespace {

using enum RegistryRoot;
using testing::RegistryOf;
using testing::Row;

// The Tools popup as text lines: "> submenu", "id label", "id [x] label" for
// check items, "---" for separators. Appends fail for labels named in `refuse`.
class RecordedMenu final : public ToolsMenuPort {
public:
    // Starts with the placeholder item, so that a test can tell a popup that was left alone from
    // one that was emptied and filled again.
    std::vector<std::string> lines = {"50000 Plat"};
    std::vector<std::string> refuse;

    void RemoveAllItems() override { lines.clear(); }
    bool AppendSubmenu(std::string_view title) override {
        return Append("> " + std::string(title), title);
    }
    bool AppendItem(int id, std::string_view label, bool checkable) override {
        return Append(std::to_string(id) + (checkable ? " [x] " : " ") + std::string(label), label);
    }
    void AppendSeparator() override { lines.push_back("---"); }

private:
    bool Append(std::string line, std::string_view label) {
        // Compares the bare label, without ID or check mark, so one entry in `refuse` fails that
        // label under every platform. A refused append leaves no line behind.
        if (std::find(refuse.begin(), refuse.end(), label) != refuse.end()) {
            return false;
        }
        lines.push_back(std::move(line));
        return true;
    }
};

// The tools are numbered from 0 without gaps, because discovery stops at the first missing folder
// value. A toolCount of 0 still gives a platform with one entry, the environment itself.
std::vector<Row> EvcWithTools(const std::string& version, int toolCount) {
    const std::string base = "Software\\Microsoft\\CEStudio\\" + version + "\\evc";
    std::vector<Row> rows = {{CurrentUser, base + "\\Directories", "Install Dirs", "/evc"},
                             {CurrentUser, base + "\\Tools"}};
    for (int n = 0; n < toolCount; ++n) {
        const std::string number = std::to_string(n);
        rows.push_back({CurrentUser, base + "\\Tools", "InitialDirectory#" + number, "/t"});
        rows.push_back({CurrentUser, base + "\\Tools", "MenuName#" + number, "Tool " + number});
        rows.push_back({CurrentUser, base + "\\Tools", "PathName#" + number, "/bin/t" + number});
    }
    return rows;
}

std::vector<Row> Join(std::vector<Row> a, const std::vector<Row>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(DevToolsMenu, NothingFoundKeepsThePlaceholderAndItDoesNothing) {
    DevToolsMenu menu;
    RecordedMenu popup;
    EXPECT_FALSE(menu.BuildMenu(PcRegistry(), popup));
    EXPECT_EQ(popup.lines, std::vector<std::string>{"50000 Plat"});
    EXPECT_EQ(menu.Command(kFirstToolsCommand), nullptr);
    EXPECT_FALSE(menu.Update(kFirstToolsCommand).enabled);
    EXPECT_FALSE(menu.Update(kFirstToolsCommand).checked);
}

TEST(DevToolsMenu, NumbersThePlatformsAndToolsWithoutGaps) {
    DevToolsMenu menu;
    RecordedMenu popup;
    popup.refuse = {"Tool 0"}; // a failed append takes no ID
    ASSERT_TRUE(
        menu.BuildMenu(RegistryOf(Join(EvcWithTools("3.0", 2), EvcWithTools("4.0", 1))), popup));
    // "Tool 0" is refused under both platforms. In 3.0 its ID goes to "Tool 1", which becomes
    // 50002, and 4.0 carries on at 50003. Submenus and separators take no ID.
    EXPECT_EQ(popup.lines,
              (std::vector<std::string>{"> eMbedded C++ 3.0", "50000 [x] Set as Default Platform",
                                        "---", "50001 eMbedded C++ 3.0", "50002 Tool 1",
                                        "> eMbedded C++ 4.0", "50003 [x] Set as Default Platform",
                                        "---", "50004 eMbedded C++ 4.0"}));
    EXPECT_EQ(menu.Platforms().size(), 2u);
    for (int id = 50000; id <= 50004; ++id) {
        EXPECT_TRUE(menu.Update(id).enabled) << id;
    }
    EXPECT_FALSE(menu.Update(50005).enabled);
}

TEST(DevToolsMenu, PlatformItemsSetTheDefaultAndToolItemsNameTheirTool) {
    DevToolsMenu menu;
    RecordedMenu popup;
    ASSERT_TRUE(
        menu.BuildMenu(RegistryOf(Join(EvcWithTools("3.0", 1), EvcWithTools("4.0", 0))), popup));
    // 0 stands for no default chosen yet. The IDs here are 50000 to 50002 for 3.0 (default item,
    // environment, Tool 0) and 50003 to 50004 for 4.0.
    EXPECT_EQ(menu.DefaultPlatformItem(), 0);
    EXPECT_EQ(menu.Command(50003), nullptr); // 4.0's Set as Default Platform
    EXPECT_EQ(menu.DefaultPlatformItem(), 50003);
    EXPECT_TRUE(menu.Update(50003).checked);
    EXPECT_FALSE(menu.Update(50000).checked);
    EXPECT_EQ(menu.Command(50003), nullptr); // choosing it again changes nothing
    EXPECT_EQ(menu.DefaultPlatformItem(), 50003);
    EXPECT_EQ(menu.Command(50000), nullptr);
    EXPECT_EQ(menu.DefaultPlatformItem(), 50000);

    // Only a tool item returns a tool for the caller to start; a platform item returns null after
    // setting the default. Running a tool leaves the default as it was.
    const DevTool* tool = menu.Command(50002);
    ASSERT_NE(tool, nullptr);
    EXPECT_EQ(*tool, (DevTool{"/t", "Tool 0", "/bin/t0"}));
    EXPECT_EQ(menu.DefaultPlatformItem(), 50000);
    ASSERT_NE(menu.Command(50001), nullptr);
    EXPECT_EQ(menu.Command(50001)->command, "/evc\\evc.exe");
}

TEST(DevToolsMenu, EntriesBeyondTheRangeAreLeftOut) {
    DevToolsMenu menu;
    RecordedMenu popup;
    // 2 + 600 entries in the first platform: the range ends inside it, and the
    // second platform gets no submenu.
    ASSERT_TRUE(
        menu.BuildMenu(RegistryOf(Join(EvcWithTools("3.0", 600), EvcWithTools("4.0", 0))), popup));
    // 50000 is the default item and 50001 the environment, so tool n has the ID 50002 + n, and
    // 50500 falls on tool 498.
    EXPECT_EQ(popup.lines.back(), "50500 Tool 498");
    EXPECT_EQ(std::count(popup.lines.begin(), popup.lines.end(), "> eMbedded C++ 4.0"), 0);
    // The upper bound is inclusive: the last ID is a working item.
    EXPECT_TRUE(menu.Update(kLastToolsCommand).enabled);
    ASSERT_NE(menu.Command(kLastToolsCommand), nullptr);
}

} // namespace
} // namespace kinglet::devtools
