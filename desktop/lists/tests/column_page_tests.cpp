#include "fake_list_control.h"
#include "scripted_link.h"

#include <gtest/gtest.h>
#include <kinglet/lists/column_page.h>
#include <kinglet/lists/process_kind.h>
#include <kinglet/lists/thread_kind.h>

namespace kinglet::lists {
namespace {

using testing::FakeListControl;
using testing::ScriptedEnvironment;

TEST(ColumnPage, ApplyKeepsStayingColumnsAndAppendsNewOnesInCatalogueOrder) {
    ScriptedEnvironment env;
    env.link.connected = false;
    CProcessKind kind(env);
    FakeListControl list;
    kind.Attach(&list);
    kind.Shown() = {4, 1, 7};
    CColumnPage page(kind);
    EXPECT_EQ(page.Title(), u"Process");
    EXPECT_TRUE(page.IsSelected(1) && page.IsSelected(4) && page.IsSelected(7));
    page.SetSelected(1, false); // the second shown column goes
    page.SetSelected(9, true);
    page.SetSelected(2, true);
    list.ResetCounts();
    page.Apply();
    EXPECT_EQ(kind.Shown(), (std::vector<int32_t>{4, 7, 2, 9}));
    ASSERT_EQ(list.columns.size(), 4u);
    EXPECT_EQ(list.columns[2].name, kind.ColumnById(2)->name) << "the header is rebuilt";
    EXPECT_EQ(list.repaints, 1);

    // Apply, then OK: the second apply finds the page clean.
    kind.Shown() = {0};
    page.Apply();
    EXPECT_EQ(kind.Shown(), std::vector<int32_t>{0});

    // Deselecting every entry is allowed.
    CColumnPage empty(kind);
    empty.SetSelected(0, false);
    empty.Apply();
    EXPECT_TRUE(kind.Shown().empty());
}

TEST(ColumnPage, DefaultSettingsActsAtOnceAndCancelKeepsIt) {
    ScriptedEnvironment env;
    env.link.connected = false;
    CProcessKind kind(env);
    kind.ChooseColumnSet();
    const std::vector<int32_t> defaults = kind.Shown();
    kind.Shown() = {3};
    {
        CColumnPage page(kind);
        page.SetSelected(5, true);
        EXPECT_EQ(kind.Shown(), std::vector<int32_t>{3})
            << "selecting changes nothing before Apply";
        page.DefaultSettings();
        EXPECT_TRUE(page.Modified());
        EXPECT_EQ(kind.Shown(), defaults);
        EXPECT_TRUE(page.IsSelected(defaults.front()));
        EXPECT_FALSE(page.IsSelected(5)) << "the entries follow the default list";
    } // Cancel: the page goes without Apply
    EXPECT_EQ(kind.Shown(), defaults);

    // A page that is only opened changes nothing.
    kind.Shown() = {3};
    CColumnPage untouched(kind);
    untouched.Apply();
    EXPECT_EQ(kind.Shown(), std::vector<int32_t>{3});
}

TEST(ColumnPage, ThreadPageListsTheColumnsOfTheConnectedProcessor) {
    struct Case {
        bool connected;
        uint16_t architecture;
        size_t entries;
    } cases[] = {{false, 0, 41}, {true, 5, 41}, {true, 0, 48}};
    for (const Case& c : cases) {
        ScriptedEnvironment env;
        env.link.connected = c.connected;
        env.link.architecture = c.architecture;
        CThreadKind kind(env);
        CColumnPage page(kind);
        EXPECT_EQ(page.Entries().size(), c.entries) << c.connected << " " << c.architecture;
        EXPECT_EQ(page.Entries()[0], kind.ColumnById(0)->name);
    }
}

} // namespace
} // namespace kinglet::lists
