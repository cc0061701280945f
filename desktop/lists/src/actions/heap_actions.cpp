/*
 * Passes its arguments and the kHeapPopup menu position to the shared base.
 */
#include <kinglet/lists/actions/heap_actions.h>

namespace kinglet::lists::actions {

CHeapActions::CHeapActions(CHeapKind& kind, const ActionPorts& ports)
    : CKindActions(kind, ports, kHeapPopup) {}

} // namespace kinglet::lists::actions
