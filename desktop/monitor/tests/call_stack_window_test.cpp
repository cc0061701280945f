// The call stack window on the display: frames from the fixture images, the
// source pane toggled open with the frame's line in red as the fifth visible
// line. A screenshot of each state goes to the GUI artefact folder.

#include "call_stack_window.h"
#include "crack_address_dialog.h"
#include "image_fixtures.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/listctrl.h>
#include <wx/stattext.h>
#include <wx/stc/stc.h>
#include <wx/timer.h>

namespace kinglet::monitor {
namespace {

using symbols::testing::ImageFixtures;

// Where the fixture module is taken to be loaded; code addresses in the tests are this base plus
// an RVA.
constexpr uint32_t kCoreBase = 0x01E00000;
constexpr uint32_t kOwner = 0x4A2E0012;

// Handles pending events for at least half a second (50 rounds with a 10 ms sleep), so that
// painting and delayed work finish before the next check. Yield(true) returns quietly if a yield
// is already running instead of raising an assertion.
void Settle() {
    for (int i = 0; i < 50; ++i) {
        wxTheApp->Yield(true);
        wxMilliSleep(10);
    }
}

// The test display as it is on the screen.
void Screenshot(wxWindow* window, const std::string& name) {
    // The dump takes the root window, so the picture shows the whole display and not just the
    // given window. It needs an X display and the xwd and convert programs.
    const std::filesystem::path folder = KINGLET_GUI_ARTEFACTS;
    std::filesystem::create_directories(folder);
    // Refresh only marks the window as dirty and Update paints it; Settle then gives the display
    // time to show the result.
    window->Refresh();
    window->Update();
    Settle();
    const std::string command =
        "xwd -root -silent | convert xwd:- '" + (folder / (name + ".png")).string() + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
}

// Gives null both when no window has the name and when the one found is of another class.
template <class Control> Control* Find(wxWindow* window, const char* name) {
    return dynamic_cast<Control*>(wxWindow::FindWindowByName(name, window));
}

// Builds a device with one module and two stack frames from the coredll.dll fixture, along with
// the symbol engine that resolves them.
struct CallStackWindowTest : ::testing::Test {
    CallStackWindowTest() : symbolPath(fixtures.folder().string()) {
        const auto& core = fixtures.image("coredll.dll");
        module = symbols::DeviceModule{kCoreBase, core.sizeOfImage, 0, 0, 0, "coredll.dll"};
        // Looks at the last line entry of each function and keeps the one with the highest number,
        // together with its file. Last lines of 40, 95 and 60 would leave 95, a line far enough
        // down to make scrolling visible.
        for (const auto& function : core.functions) {
            if (!function.lines.empty() && function.lines.back().line > line.line) {
                line = function.lines.back();
                file = function.file;
            }
        }
        // The addresses lie 1 and 2 bytes past the start of a line and of Sleep, so an exact match
        // is not enough to resolve them. The second frame has another process id, which causes the
        // "In proc" suffix tested below.
        frames = {{kCoreBase + line.rva + 1, 0x1FFF00, kOwner, {1, 2, 3, 4}},
                  {kCoreBase + core.function("Sleep").rva + 2, 0x1FFF40, 0x4A2E0456, {}}};
        engine.initialise(this);
    }

    // The callbacks capture the fixture, so they must not be used after it is gone.
    symbols::CallStackDevice Device(bool withFrames) {
        return {[this, withFrames](uint32_t, uint32_t) {
                    return withFrames ? frames : std::vector<symbols::RawCallFrame>{};
                },
                [this](uint32_t address, symbols::DeviceModule& found) {
                    // The subtraction is unsigned, so one comparison covers both ends: an address
                    // just below the base, 0x01DFFFFF, wraps to 0xFFFFFFFF and is refused like one
                    // past the end.
                    if (address - kCoreBase >= module.size) {
                        return false;
                    }
                    found = module;
                    return true;
                }};
    }

    // The order of these members matters: symbolPath is filled from fixtures, and engine is built
    // from symbolPath and validated.
    ImageFixtures fixtures{"ARM"};
    std::string symbolPath;
    int32_t validated = 0;
    symbols::SymbolEngine engine{symbolPath, validated};
    symbols::SourcePathMappings mappings;
    symbols::DeviceModule module;
    symbols::testing::FixtureLine line;
    std::string file;
    std::vector<symbols::RawCallFrame> frames;
};

TEST_F(CallStackWindowTest, NoFramesOpenNoWindow) {
    EXPECT_EQ(OpenCallStackWindow(nullptr, engine, mappings, Device(false), {kOwner, 7, u"x"}),
              nullptr);
}

TEST_F(CallStackWindowTest, RowsAndTheSourcePaneWithTheRedLine) {
    wxWindow* window =
        OpenCallStackWindow(nullptr, engine, mappings, Device(true), {kOwner, 0x77, u"gwes.exe"});
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->GetLabel(), "Call Stack - gwes.exe [PID:4A2E0012, TID:00000077)]");
    auto* list = Find<wxListCtrl>(window, "callStackFrames");
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetItemCount(), 2);
    EXPECT_TRUE(list->GetItemText(0).Contains("(line "));
    EXPECT_TRUE(list->GetItemText(1).EndsWith(" (In proc 0x4a2e0456)"));
    Screenshot(window, "call-stack-window-hidden-source");
    const int hiddenHeight = window->GetClientSize().y;

    auto* toggle = Find<wxButton>(window, "sourceToggle");
    ASSERT_NE(toggle, nullptr);
    EXPECT_EQ(toggle->GetLabel(), "Show Source >>");
    // The click goes straight to the button's handlers, so the test depends on neither the mouse
    // position nor the focus.
    wxCommandEvent click(wxEVT_BUTTON, toggle->GetId());
    click.SetEventObject(toggle);
    toggle->ProcessWindowEvent(click);
    Settle();
    EXPECT_EQ(toggle->GetLabel(), "Hide Source <<");
    EXPECT_GT(window->GetClientSize().y, hiddenHeight);

    auto* pane = Find<wxStyledTextCtrl>(window, "sourcePane");
    ASSERT_NE(pane, nullptr);
    ASSERT_GT(pane->GetLineCount(), int(line.line));
    // Fixture lines count from 1 and the pane's lines from 0.
    const int start = pane->PositionFromLine(int(line.line) - 1);
    const int end = pane->GetLineEndPosition(int(line.line) - 1);
    ASSERT_GT(end, start);
    EXPECT_EQ(pane->GetStyleAt(start), 1) << "the frame's line is red";
    // The line's end position lies before its line break, so end - 1 is in the last character of
    // the line.
    EXPECT_EQ(pane->GetStyleAt(end - 1), 1);
    EXPECT_EQ(pane->GetStyleAt(pane->PositionFromLine(0)), 0);
    EXPECT_EQ(pane->GetFirstVisibleLine(), int(line.line) > 5 ? int(line.line) - 5 : 0);
    EXPECT_EQ(Find<wxStaticText>(window, "sourcePathLabel")->GetLabel(), wxString::FromUTF8(file));
    Screenshot(window, "call-stack-window-source");
    // Destroying a top-level window is delayed until events are handled, so Settle lets it go
    // while the engine and the mappings still exist.
    window->Destroy();
    Settle();
}

TEST_F(CallStackWindowTest, CrackAddressDialogDraws) {
    const symbols::CrackSettings settings{symbolPath, validated, mappings};
    const symbols::DeviceModuleQuery none = [](uint32_t, symbols::DeviceModule&) { return false; };
    // RunCrackAddressDialog blocks in its modal loop, so the timer has to find, capture and close
    // the dialog from inside that loop.
    wxTimer timer;
    bool seen = false;
    timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        auto* dialog = dynamic_cast<wxDialog*>(wxWindow::FindWindowByLabel("Crack Address"));
        ASSERT_NE(dialog, nullptr);
        seen = true;
        Screenshot(dialog, "crack-address-dialog");
        dialog->EndModal(wxID_CANCEL);
    });
    timer.StartOnce(1000);
    RunCrackAddressDialog(nullptr, settings, none);
    // Without this the test would also pass if the call returned before any dialog was shown.
    EXPECT_TRUE(seen);
}

} // namespace
} // namespace kinglet::monitor
