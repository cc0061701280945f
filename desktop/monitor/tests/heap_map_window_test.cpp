// The heap map window on the default emulated device under the test display:
// opened for the process list's selection, analysed with its button, drawn.
// A screenshot of the screen is kept in the artefact folder and its pixels
// are read back where the picture is.
#include "emulated_device.h"
#include "heap_map_window.h"
#include "kinglet/heap_map/process_list_source.h"
#include "kinglet/lists/process_kind.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <thread>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/image.h>
#include <wx/listctrl.h>
#include <wx/toplevel.h>

namespace kinglet::monitor {
namespace {

namespace fs = std::filesystem;

// The process list's selection, as the document gives it to the heap map.
class Selection final : public lists::IKindEnvironment {
public:
    explicit Selection(tools::testing::EmulatedDevice& device) : m_device(device) {}
    lists::IListLink* ListLink() override { return &m_device.ListLink(); }
    uint32_t SelectedProcessId() override { return processId; }
    bool ViewGlobalMemory() override { return false; }
    uint32_t processId = 0;

private:
    tools::testing::EmulatedDevice& m_device;
};

void LetTheWindowDraw() {
    for (int i = 0; i < 20; ++i) {
        wxTheApp->Yield(true);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

template <class Control> Control* FindChild(wxWindow* parent) {
    for (wxWindow* child : parent->GetChildren()) {
        if (auto* found = dynamic_cast<Control*>(child)) {
            return found;
        }
        if (auto* deeper = FindChild<Control>(child)) {
            return deeper;
        }
    }
    return nullptr;
}

TEST(HeapMapWindow, AnalysesAndDrawsTheSelectedProcess) {
    tools::testing::EmulatedDevice device;
    std::string error;
    ASSERT_TRUE(device.Connect("quillon-arm-5", error)) << error;
    Selection selection(device);
    selection.processId = device.ProcessIdOf(u"filesys.exe");
    ASSERT_NE(selection.processId, 0u);
    lists::CProcessKind processes(selection);
    processes.ChooseColumnSet();
    processes.Refresh();

    wxWindow* window = ShowHeapMapWindow(
        nullptr, std::make_unique<heap_map::ProcessListSource>(selection, processes));
    LetTheWindowDraw();
    EXPECT_EQ(window->GetLabel(), "Heap Map");
    auto* analyse = dynamic_cast<wxButton*>(wxWindow::FindWindowByLabel("Analyze", window));
    ASSERT_NE(analyse, nullptr);
    wxCommandEvent click(wxEVT_BUTTON, analyse->GetId());
    click.SetEventObject(analyse);
    analyse->ProcessWindowEvent(click);
    LetTheWindowDraw();

    char title[64];
    std::snprintf(title, sizeof title, "Heap Map - filesys.exe [PID:%08X]", selection.processId);
    EXPECT_EQ(window->GetLabel(), title);
    auto* heaps = FindChild<wxListCtrl>(window);
    ASSERT_NE(heaps, nullptr);
    EXPECT_EQ(heaps->GetItemCount(), 2); // the profile gives filesys.exe two heaps
    EXPECT_EQ(heaps->GetItemText(0, 3).Last(), '%');

    // The screen as the user sees it; the picture's first column is the
    // first block of the default heap, an allocated one: blue.
    const fs::path shot = fs::path(KINGLET_GUI_ARTEFACTS) / "heap-map-window.png";
    fs::create_directories(shot.parent_path());
    // xwd now and then finds the screen busy; a second try takes it.
    const std::string capture = "xwd -root -silent | convert xwd:- '" + shot.string() + "'";
    bool captured = false;
    for (int attempt = 0; attempt < 3 && !captured; ++attempt) {
        captured = std::system(capture.c_str()) == 0;
        if (!captured) {
            LetTheWindowDraw();
        }
    }
    ASSERT_TRUE(captured);
    wxImage screen;
    ASSERT_TRUE(screen.LoadFile(shot.string(), wxBITMAP_TYPE_PNG));
    wxWindow* picture = wxWindow::FindWindowByName(kHeapPictureName, window);
    ASSERT_NE(picture, nullptr);
    const wxPoint at = picture->GetScreenPosition() + wxPoint(3, picture->GetSize().y / 2);
    const wxColour seen(screen.GetRed(at.x, at.y), screen.GetGreen(at.x, at.y),
                        screen.GetBlue(at.x, at.y));
    EXPECT_TRUE(seen == wxColour(0, 0, 255) || seen == wxColour(0, 0, 200))
        << "at " << at.x << "," << at.y << ": " << seen.GetAsString(wxC2S_HTML_SYNTAX);
    window->Destroy();
    LetTheWindowDraw();
}

} // namespace
} // namespace kinglet::monitor
