#include "command_catalogue.h"
#include "menu_resources.h"

#include <gtest/gtest.h>

namespace kinglet::monitor {
namespace {

TEST(MenuResources, MenuBarCarriesCatalogueIdsInTheMenuOrder) {
    std::unique_ptr<wxMenuBar> bar(LoadMainMenuBar());
    ASSERT_NE(bar, nullptr);
    const char* titles[] = {"&File",   "&Connection", "&Tools", "Tar&get",
                            "&Option", "&View",       "&Help"};
    ASSERT_EQ(bar->GetMenuCount(), std::size(titles));
    for (size_t i = 0; i < std::size(titles); ++i) {
        EXPECT_EQ(bar->GetMenuLabel(i), titles[i]);
    }
    // Every catalogue command that has a menu item is found by its numeric ID.
    for (int id : {ID_FILE_PATH, ID_CONNECT, ID_TOOLS_FIRST, ID_RUN_PROGRAM, ID_FIND_MODULE,
                   ID_LED_OFF, ID_ACTIVE_DEVICE_FIRST, ID_SPEED_HALF_S, ID_VIEW_MEMORY,
                   ID_APP_ABOUT, ID_SAVE_SNAPSHOT, ID_OPEN_SNAPSHOT, ID_CLOSE_SNAPSHOT}) {
        EXPECT_NE(bar->FindItem(ToToolkitId(id)), nullptr) << id;
    }
    wxMenuItem* speed = bar->FindItem(ToToolkitId(ID_SPEED_1S));
    ASSERT_NE(speed, nullptr);
    EXPECT_EQ(speed->GetItemLabelText(), "1  seconds");
    EXPECT_TRUE(speed->IsRadio());
    EXPECT_EQ(bar->FindItem(ToToolkitId(ID_RUN_PROGRAM))->GetHelp(), "Create Process");
    wxMenu* target = bar->GetMenu(3);
    ASSERT_EQ(target->GetMenuItemCount(), 15u);
    EXPECT_EQ(target->FindItemByPosition(2)->GetItemLabelText(), "Find Module...");
    EXPECT_EQ(target->FindItemByPosition(8)->GetItemLabelText(), "Device");
    EXPECT_TRUE(target->FindItemByPosition(10)->IsSeparator());
    EXPECT_EQ(target->FindItemByPosition(11)->GetItemLabelText(), "Active Devices");
}

} // namespace
} // namespace kinglet::monitor
