// What the document asks of the window for the device tools: their dialogs,
// each handed what the document read from the device. The monitor shows them
// with its toolkit; tests record them.
#pragma once

#include "kinglet/tools/board_variable_edit.h"
#include "kinglet/tools/input_simulator.h"
#include "kinglet/tools/memory_region.h"
#include "kinglet/tools/name_value_rows.h"

#include <optional>

namespace kinglet::shell {

class ToolDialogs {
public:
    virtual ~ToolDialogs() = default;
    // "System Information", modal.
    virtual void ShowSystemInformation(const tools::NameValueRows& rows) = 0;
    // "Quillon Variables", modal.
    virtual void ShowBoardVariables(const tools::NameValueRows& rows) = 0;
    // The set dialog; the edit typed, or nothing when cancelled.
    virtual std::optional<tools::BoardVariableEdit>
    EditBoardVariables(const tools::BoardVariableEdit& shown) = 0;
    // "KbdMouse Simulator", modal; it runs the simulator it is handed.
    virtual void SimulateInput(tools::InputSimulator& simulator) = 0;
    // "Physical Pages", modal.
    virtual void ShowPhysicalPages(const tools::NameValueRows& rows) = 0;
    // "Edit Memory", modal; the window owns the copy until it closes.
    virtual void EditMemory(tools::MemoryRegionCopy region) = 0;
};

} // namespace kinglet::shell
