#pragma once

#include <kinglet/lists/actions/kind_actions.h>
#include <kinglet/lists/heap_kind.h>

namespace kinglet::lists::actions {

// The heap kind has no context menu and no double-click action.
class CHeapActions : public CKindActions {
public:
    CHeapActions(CHeapKind& kind, const ActionPorts& ports);
};

} // namespace kinglet::lists::actions
