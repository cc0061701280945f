/*
 * Handles the module list's menu enabling and commands, using the selected record and ports held
 * by the base class.
 */
#pragma once

#include <kinglet/lists/actions/kind_actions.h>
#include <kinglet/lists/module_kind.h>

namespace kinglet::lists::actions {

class CModuleActions : public CKindActions {
public:
    CModuleActions(CModuleKind& kind, const ActionPorts& ports);

    void OnInitMenuPopup(IMenuPopup& menu, int position) override;
    int OnCommand(int id) override;

private:
    // Takes the module id, whereas UnloadModule takes a module handle.
    void ShowLoadedBy(uint32_t moduleId);
};

} // namespace kinglet::lists::actions
