/*
 * Checks the menu bar of a real main window: that option and view items can be ticked, that ticks
 * follow the settings, and that the About entry has its name from the start. The fixture shares
 * one settings object with the frame, so a test changes a field there and reads the result off the
 * menu. Item() sends the update events between the two steps, since no menu is opened on screen.
 */
#include "command_catalogue.h"
#include "kinglet/settings/app_settings.h"
#include "main_frame.h"

#include <gtest/gtest.h>
#include <wx/docview.h>
#include <wx/menu.h>

namespace kinglet::monitor {
namespace {

// The real main window, with its menus brought up to date as when they open.
class MainFrameTest : public ::testing::Test {
protected:
    void SetUp() override { m_frame = new CMainFrame(&m_manager, m_settings); }
    void TearDown() override { m_frame->Destroy(); }

    wxMenuItem* Item(int id) {
        wxMenuBar* bar = m_frame->GetMenuBar();
        for (size_t i = 0; i < bar->GetMenuCount(); ++i) {
            // UpdateUI sends the menu's update events to the frame's handlers; without it the item
            // found below could still show its old tick.
            bar->GetMenu(i)->UpdateUI(m_frame);
        }
        return bar->FindItem(ToToolkitId(id));
    }

    wxDocManager m_manager;
    shell::AppSettings m_settings;
    CMainFrame* m_frame = nullptr;
};

TEST_F(MainFrameTest, CheckItemsAreCheckableAndFollowTheSettings) {
    for (int id : {ID_AUTO_SAVE, ID_AUTO_UPDATE, ID_LAUNCH_CLIENTSIDE, ID_VALIDATED_SYMBOLS,
                   ID_VIEW_GLOBAL_MEMORY, ID_VIEW_TOOLBAR, ID_VIEW_STATUS_BAR, ID_VIEW_THREADS,
                   ID_VIEW_MEMORY, ID_SHOW_TOOLBAR_TEXT}) {
        ASSERT_NE(Item(id), nullptr) << id;
        EXPECT_TRUE(Item(id)->IsCheck()) << id;
    }
    struct Case {
        int id;
        int32_t shell::AppSettings::*flag;
    };
    const Case cases[] = {{ID_AUTO_SAVE, &shell::AppSettings::autoSave},
                          {ID_AUTO_UPDATE, &shell::AppSettings::autoRefresh},
                          {ID_LAUNCH_CLIENTSIDE, &shell::AppSettings::launchClient},
                          {ID_VALIDATED_SYMBOLS, &shell::AppSettings::validatedSymbols},
                          {ID_VIEW_GLOBAL_MEMORY, &shell::AppSettings::viewGlobalMemory}};
    for (const Case& c : cases) {
        // Going 1, 0, 1 covers switching both on and off, whatever the tick was at the start.
        for (int32_t value : {1, 0, 1}) {
            m_settings.*c.flag = value;
            EXPECT_EQ(Item(c.id)->IsChecked(), value != 0) << c.id << " " << value;
        }
    }
    // The current view is the one checked.
    m_settings.defaultView = ID_VIEW_HEAPS;
    EXPECT_TRUE(Item(ID_VIEW_HEAPS)->IsChecked());
    EXPECT_FALSE(Item(ID_VIEW_THREADS)->IsChecked());
}

TEST_F(MainFrameTest, AboutItemCarriesTheApplicationNameBeforeTheMenuFirstOpens) {
    // Item() is not used here because it would update the menus first, and the name has to be
    // there before that.
    EXPECT_EQ(m_frame->GetMenuBar()->FindItem(ToToolkitId(ID_APP_ABOUT))->GetItemLabelText(),
              "About Windows CE Kinglet Monitor...");
}

} // namespace
} // namespace kinglet::monitor
