/*
 * Carries out the commands of the module list's menu on the selected record. Unloading goes out as
 * a request, debug zones open in a window, and the loaded-by command asks over the list link and
 * shows the answer as a message.
 */
#include <kinglet/lists/actions/module_actions.h>
#include <kinglet/lists/actions/module_users.h>
#include <kinglet/protocol/module_record.h>

namespace kinglet::lists::actions {

CModuleActions::CModuleActions(CModuleKind& kind, const ActionPorts& ports)
    : CKindActions(kind, ports, kModulePopup) {}

void CModuleActions::OnInitMenuPopup(IMenuPopup& menu, int) {
    const uint8_t* record = Selected();
    // With no selection the flag is not read and the item is disabled.
    const bool hasZones = record && protocol::ModuleView(record).HasDebugZones() != 0;
    menu.EnableItem(kCmdModuleDebugZones, hasZones && Available(InspectionWindow::DebugZones));
}

int CModuleActions::OnCommand(int id) {
    const uint8_t* record = Selected();
    if (record == nullptr) {
        return 1;
    }
    const protocol::ModuleView module(record);
    switch (id) {
    case kCmdLoadedBy:
        ShowLoadedBy(module.ModuleId());
        break;
    case kCmdUnloadModule:
        m_ports.requests.UnloadModule(module.ProcessId(), module.ModuleHandle());
        break;
    case kCmdModuleDebugZones:
        if (Available(InspectionWindow::DebugZones)) {
            m_ports.windows.OpenDebugZones(kZonesOfModule, module.ModuleHandle());
        }
        break;
    default:
        break;
    }
    return 1;
}

void CModuleActions::ShowLoadedBy(uint32_t moduleId) {
    IListLink* link = m_ports.environment.ListLink();
    if (link == nullptr) {
        return;
    }
    const std::string text = ModuleUsersText(*link, moduleId);
    // A link that is down, a request that fails to go out and a module without users all give
    // empty text, and then no message appears.
    if (!text.empty()) {
        m_ports.prompts.ShowMessage(text);
    }
}

} // namespace kinglet::lists::actions
