#pragma once

#include <kinglet/lists/actions/kind_actions.h>
#include <kinglet/lists/handle_kind.h>

namespace kinglet::lists::actions {

class CHandleActions : public CKindActions {
public:
    CHandleActions(CHandleKind& kind, const ActionPorts& ports);

    // The "Object Details" popup is rebuilt from the selected handle each
    // time it opens.
    void OnInitMenuPopup(IMenuPopup& menu, int position) override;
};

} // namespace kinglet::lists::actions
