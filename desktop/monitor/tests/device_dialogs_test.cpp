#include "device_chooser.h"
#include "device_editor.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/listbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

namespace kinglet::monitor {
namespace {

// A device store read from a file of the test's own, with two shipped profiles.
class DeviceDialogsTest : public ::testing::Test {
protected:
    void TearDown() override { std::filesystem::remove(m_file); }

    platman::DeviceStore Store(const std::string& json) {
        std::ofstream(m_file) << json;
        platman::DeviceStore store;
        EXPECT_EQ(
            platman::DeviceStore::Load(m_file, {{"quillon-arm-5", "ARM"}, {"x86", "x86"}}, &store),
            platman::kOk);
        return store;
    }
    static void Settle() {
        for (int i = 0; i < 20; ++i) {
            wxYield();
            wxMilliSleep(10);
        }
    }

    std::filesystem::path m_file = std::filesystem::temp_directory_path() /
                                   ("devices-" + std::to_string(::getpid()) + ".json");
};

TEST_F(DeviceDialogsTest, ChooserShowsEveryDescriptionWholeAndTakesKeysInItsList) {
    const platman::DeviceStore store =
        Store(R"({"devices": [{"name": "The bench board in the lab, second shelf from the top",
                               "address": "192.168.100.200:65000", "tokenFile": "/k"}]})");
    auto* chooser = new DeviceChooser(nullptr, store);
    EXPECT_EQ(chooser->Note(), nullptr) << "the store names a device";
    wxListBox* list = chooser->List();
    ASSERT_EQ(list->GetCount(), 3u); // the store's device, then the built-in ones
    chooser->Show();
    Settle();
    for (unsigned i = 0; i < list->GetCount(); ++i) {
        EXPECT_GT(list->GetClientSize().x, list->GetTextExtent(list->GetString(i)).x)
            << list->GetString(i);
    }
    // The keys go to the list at once: Down selects the next device.
    EXPECT_TRUE(chooser->HasFlag(wxRESIZE_BORDER));
    wxUIActionSimulator keys;
    keys.MouseMove(chooser->GetScreenRect().GetPosition() + wxPoint(20, 20));
    Settle();
    keys.Char(WXK_DOWN);
    Settle();
    EXPECT_EQ(list->GetSelection(), 1);
    EXPECT_EQ(chooser->Chosen(), "Emulator: quillon-arm-5");
    chooser->Destroy();
}

TEST_F(DeviceDialogsTest, ChooserSaysWhenTheStoreNamesNoDevice) {
    auto* chooser = new DeviceChooser(nullptr, Store(R"({"devices": []})"));
    ASSERT_NE(chooser->Note(), nullptr);
    EXPECT_NE(chooser->Note()->GetLabel().Find("names no device"), wxNOT_FOUND);
    EXPECT_EQ(chooser->List()->GetCount(), 2u);
    EXPECT_EQ(chooser->Chosen(), "Emulator: quillon-arm-5");
    chooser->Destroy();
}

// OK on an entry the store refuses keeps the dialog open with what was typed
// and says why; a good entry closes it.
TEST_F(DeviceDialogsTest, EditorStaysOpenWithTheInputAfterItsMessage) {
    platman::DeviceEntry entry;
    entry.profile = "quillon-arm-5";
    entry.idleMinutes = 42;
    auto* editor = new DeviceEditor(nullptr, entry, &platman::DeviceStore::Problem);
    editor->Show();
    Settle();
    auto pressOk = [&] {
        auto* ok = wxDynamicCast(editor->FindWindow(wxID_OK), wxButton);
        ASSERT_NE(ok, nullptr);
        wxCommandEvent click(wxEVT_BUTTON, wxID_OK);
        click.SetEventObject(ok);
        ok->GetEventHandler()->ProcessEvent(click);
        Settle();
    };
    pressOk();
    EXPECT_TRUE(editor->IsShown());
    EXPECT_NE(editor->Status()->GetLabel().Find("name"), wxNOT_FOUND)
        << editor->Status()->GetLabel();
    EXPECT_EQ(editor->ProfileField()->GetValue(), "quillon-arm-5");

    editor->NameField()->SetValue("Bench");
    pressOk();
    EXPECT_FALSE(editor->IsShown());
    EXPECT_EQ(editor->Entry().name, "Bench");
    EXPECT_EQ(editor->Entry().idleMinutes, 42u) << "what the dialog does not show stays";
    editor->Destroy();
}

} // namespace
} // namespace kinglet::monitor
