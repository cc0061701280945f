/*
 * Declares the desktop side of the document's ToolDialogs interface: the document calls the
 * overrides, and SetParent gives the window that the dialogs open over.
 */
#pragma once

#include "kinglet/document/tool_dialogs.h"

#include <wx/window.h>

// The device tools' dialogs of the document, shown over the main window.
namespace kinglet::monitor {

class MonitorToolDialogs final : public shell::ToolDialogs {
public:
    void SetParent(wxWindow* parent) { m_parent = parent; }

    void ShowSystemInformation(const tools::NameValueRows& rows) override;
    void ShowBoardVariables(const tools::NameValueRows& rows) override;
    std::optional<tools::BoardVariableEdit>
    EditBoardVariables(const tools::BoardVariableEdit& shown) override;
    void SimulateInput(tools::InputSimulator& simulator) override;
    void ShowPhysicalPages(const tools::NameValueRows& rows) override;
    void EditMemory(tools::MemoryRegionCopy region) override;

private:
    // Not owned. It stays null until SetParent is called, so that call belongs before the first
    // dialog.
    wxWindow* m_parent = nullptr;
};

} // namespace kinglet::monitor
