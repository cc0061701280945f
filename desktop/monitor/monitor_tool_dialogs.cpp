/*
 * Passes each tool request from the document core to the function that opens its dialog or window,
 * all under one parent. MonitorDocument sets that parent to its frame before it gives this object
 * to the core.
 */
#include "monitor_tool_dialogs.h"

#include "board_variables_dialog.h"
#include "input_simulator_dialog.h"
#include "memory_editor_window.h"
#include "name_value_dialog.h"

namespace kinglet::monitor {

void MonitorToolDialogs::ShowSystemInformation(const tools::NameValueRows& rows) {
    tools::ShowNameValueDialog(m_parent, {"System Information"}, rows);
}

void MonitorToolDialogs::ShowBoardVariables(const tools::NameValueRows& rows) {
    tools::ShowNameValueDialog(m_parent, {"Quillon Variables"}, rows);
}

std::optional<tools::BoardVariableEdit>
MonitorToolDialogs::EditBoardVariables(const tools::BoardVariableEdit& shown) {
    return tools::AskBoardVariableEdit(m_parent, shown);
}

void MonitorToolDialogs::SimulateInput(tools::InputSimulator& simulator) {
    tools::ShowInputSimulator(m_parent, simulator);
}

void MonitorToolDialogs::ShowPhysicalPages(const tools::NameValueRows& rows) {
    // Uses the same dialog as the two tools above, but supplies further texts besides the caption.
    tools::ShowNameValueDialog(
        m_parent, {"Physical Pages", "Virtual Address", "Physical Address", "OK"}, rows);
}

void MonitorToolDialogs::EditMemory(tools::MemoryRegionCopy region) {
    // The region arrives by value and is moved on, which spares a second copy of its contents.
    tools::ShowMemoryEditor(m_parent, std::move(region));
}

} // namespace kinglet::monitor
