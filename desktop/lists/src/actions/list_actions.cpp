/*
 * Holds one action object for each kind of list and finds the one that serves a given kind. The
 * constructor passes the same ports to all of them, and For matches on the address of the kind
 * object, so callers must pass the very object that was in ListKinds.
 */
#include <kinglet/lists/actions/handle_actions.h>
#include <kinglet/lists/actions/heap_actions.h>
#include <kinglet/lists/actions/list_actions.h>
#include <kinglet/lists/actions/memory_actions.h>
#include <kinglet/lists/actions/module_actions.h>
#include <kinglet/lists/actions/process_actions.h>
#include <kinglet/lists/actions/thread_actions.h>
#include <kinglet/lists/actions/window_actions.h>

namespace kinglet::lists::actions {

CListActions::CListActions(const ListKinds& kinds, const ActionPorts& ports) {
    m_actions.push_back(std::make_unique<CProcessActions>(kinds.processes, ports));
    m_actions.push_back(std::make_unique<CThreadActions>(kinds.threads, ports));
    m_actions.push_back(std::make_unique<CModuleActions>(kinds.modules, ports));
    m_actions.push_back(std::make_unique<CHandleActions>(kinds.handles, ports));
    m_actions.push_back(std::make_unique<CWindowActions>(kinds.windows, ports));
    m_actions.push_back(std::make_unique<CHeapActions>(kinds.heaps, ports));
    m_actions.push_back(std::make_unique<CMemoryActions>(kinds.memory, ports));
}

CListActions::~CListActions() = default;

// The result stays owned by this object. Null means that none of the action objects holds that
// kind.
CKindActions* CListActions::For(const CListKind& kind) const {
    for (const auto& actions : m_actions) {
        if (&actions->Kind() == &kind) {
            return actions.get();
        }
    }
    return nullptr;
}

} // namespace kinglet::lists::actions
