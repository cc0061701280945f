/*
 * Passes the mouse and keyboard input of a modal dialog to an InputSimulator while a simulation
 * runs. Simulate starts it, captures the mouse and installs the dialog as a program-wide event
 * filter; from then on mouse handlers and FilterEvent feed the simulator. It can end through a key
 * the simulator recognises, a lost capture, closing or destruction, and these all go through
 * StopCapture.
 */
#include "input_simulator_dialog.h"

#include "virtual_keys.h"

#include <chrono>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/eventfilter.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/valnum.h>

namespace kinglet::tools {

namespace {

// The clock's starting point is arbitrary, so only differences between two values mean anything.
// The 32 bits wrap after about 49.7 days, and unsigned subtraction still gives the right distance
// across one wrap.
uint32_t TickMs() {
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

// Key events go to the control with the focus, such as the interval box, and not to the dialog. As
// an event filter the dialog sees them before any control does.
class SimulatorDialog : public wxDialog, public wxEventFilter {
public:
    SimulatorDialog(wxWindow* parent, InputSimulator& simulator)
        : wxDialog(parent, wxID_ANY, "KbdMouse Simulator"), m_simulator(simulator) {
        auto* simulate = new wxButton(this, wxID_ANY, "Simulate");
        simulate->SetName("simulate");
        m_interval = new wxTextCtrl(this, wxID_ANY, "10", wxDefaultPosition, wxSize(60, -1), 0,
                                    wxIntegerValidator<unsigned>());
        m_interval->SetName("interval");
        m_status = new wxStaticText(this, wxID_ANY, "", wxDefaultPosition, wxSize(320, -1));
        m_status->SetName("status");
        auto* intervalRow = new wxBoxSizer(wxHORIZONTAL);
        intervalRow->Add(new wxStaticText(this, wxID_ANY, "Minimized interval of sending event:"),
                         0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
        intervalRow->Add(m_interval, 0, wxRIGHT, 6);
        intervalRow->Add(new wxStaticText(this, wxID_ANY, "ms"), 0, wxALIGN_CENTER_VERTICAL);
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(simulate, 0, wxALL, 10);
        sizer->Add(intervalRow, 0, wxLEFT | wxRIGHT, 10);
        sizer->Add(m_status, 0, wxALL | wxEXPAND, 10);
        SetSizerAndFit(sizer);

        simulate->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Simulate(); });
        Bind(wxEVT_MOTION, [this](wxMouseEvent& e) {
            OnMouse(e, [&] { m_simulator.MouseMove(PointOf(e), TickMs()); });
        });
        Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& e) { OnButton(e, MouseAction::LeftDown); });
        Bind(wxEVT_LEFT_UP, [this](wxMouseEvent& e) { OnButton(e, MouseAction::LeftUp); });
        Bind(wxEVT_RIGHT_DOWN, [this](wxMouseEvent& e) { OnButton(e, MouseAction::RightDown); });
        Bind(wxEVT_RIGHT_UP, [this](wxMouseEvent& e) { OnButton(e, MouseAction::RightUp); });
        Bind(wxEVT_MOUSEWHEEL, [this](wxMouseEvent& e) {
            OnMouse(e, [&] {
                m_simulator.MouseWheel(static_cast<int16_t>(e.GetWheelRotation()), PointOf(e));
            });
        });
        // wxWidgets requires a window that captures the mouse to handle the loss of the capture,
        // which the system can cause at any time.
        Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent&) { EndSimulation(); });
        Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& e) {
            EndSimulation();
            e.Skip();
        });
        // Escape (the dialog's Cancel) leaves the dialog open while simulating.
        Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& e) {
            if (e.GetKeyCode() != WXK_ESCAPE) {
                e.Skip();
            } else if (m_simulator.MayClose()) {
                EndModal(wxID_CANCEL);
            }
        });
    }

    // The filter list keeps a plain pointer to this object, so it must be off the list before the
    // object goes. The label that StopCapture writes to still exists here, since child windows are
    // destroyed later by the base class.
    ~SimulatorDialog() override { EndSimulation(); }

    // Every key press and release of the program while simulating.
    int FilterEvent(wxEvent& event) override {
        const wxEventType type = event.GetEventType();
        if (!m_simulator.Simulating() || (type != wxEVT_KEY_DOWN && type != wxEVT_KEY_UP)) {
            return Event_Skip;
        }
        // The cast is valid because the test above let through only the two key event types.
        auto& key = static_cast<wxKeyEvent&>(event);
        const uint16_t virtualKey = VirtualKeyOf(key.GetKeyCode(), key.GetRawKeyFlags());
        // Zero means that the key has no virtual key code; it goes on to the program without
        // reaching the simulator.
        if (virtualKey == 0) {
            return Event_Skip;
        }
        const bool release = type == wxEVT_KEY_UP;
        const KeyOutcome outcome =
            m_simulator.Key(virtualKey, KeystrokeInfoOf(key.GetRawKeyFlags(), release),
                            key.ControlDown(), key.AltDown());
        // The simulator has already ended itself in Key, so only the capture and the filter remain
        // to be undone.
        if (outcome == KeyOutcome::EndedSimulation) {
            StopCapture();
            return Event_Processed;
        }
        // Escape is the device's while simulating, not the dialog's.
        return key.GetKeyCode() == WXK_ESCAPE ? Event_Processed : Event_Skip;
    }

private:
    static InputPoint PointOf(const wxMouseEvent& event) { return {event.GetX(), event.GetY()}; }

    // Skips the event in either case, so the default mouse handling goes on whether or not a
    // simulation runs.
    template <class Send> void OnMouse(wxMouseEvent& event, Send send) {
        if (m_simulator.Simulating()) {
            send();
        }
        event.Skip();
    }
    void OnButton(wxMouseEvent& event, MouseAction action) {
        OnMouse(event, [&] { m_simulator.MouseButton(action, PointOf(event)); });
    }

    void Simulate() {
        unsigned long interval = InputSimulator::kDefaultIntervalMs;
        // An empty box leaves `interval` at the default set above. The box is read only here, so a
        // later edit counts from the next start.
        m_interval->GetValue().ToULong(&interval);
        const wxPoint cursor = ScreenToClient(wxGetMousePosition());
        // Capture and filter come after Begin because a refused start must leave neither behind.
        // The cursor is converted to client coordinates, the same ones PointOf gives for later
        // events.
        if (!m_simulator.Begin(static_cast<uint32_t>(interval), {cursor.x, cursor.y})) {
            return;
        }
        CaptureMouse();
        wxEvtHandler::AddFilter(this);
        m_filtering = true;
        m_status->SetLabel(wxString::FromUTF8(std::string(m_simulator.StatusText())));
    }

    // May run more than once for one simulation, say on closing and again in the destructor:
    // m_filtering and HasCapture let each resource be released only while it is held.
    void StopCapture() {
        if (m_filtering) {
            wxEvtHandler::RemoveFilter(this);
            m_filtering = false;
        }
        if (HasCapture()) {
            ReleaseMouse();
        }
        m_status->SetLabel(wxString::FromUTF8(std::string(m_simulator.StatusText())));
    }

    void EndSimulation() {
        // End comes first so that StopCapture shows the status text that follows it.
        m_simulator.End();
        StopCapture();
    }

    InputSimulator& m_simulator;
    wxTextCtrl* m_interval = nullptr;
    wxStaticText* m_status = nullptr;
    bool m_filtering = false;
};

} // namespace

// The dialog only refers to the simulator, which the caller keeps alive until this returns.
void ShowInputSimulator(wxWindow* parent, InputSimulator& simulator) {
    SimulatorDialog dialog(parent, simulator);
    dialog.ShowModal();
}

} // namespace kinglet::tools
