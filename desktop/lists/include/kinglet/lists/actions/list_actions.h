#pragma once

#include <kinglet/lists/actions/kind_actions.h>
#include <kinglet/lists/handle_kind.h>
#include <kinglet/lists/heap_kind.h>
#include <kinglet/lists/memory_kind.h>
#include <kinglet/lists/module_kind.h>
#include <kinglet/lists/process_kind.h>
#include <kinglet/lists/thread_kind.h>
#include <kinglet/lists/window_kind.h>
#include <memory>
#include <vector>

// The actions of all seven kinds, found by the kind a pane shows.
namespace kinglet::lists::actions {

struct ListKinds {
    CProcessKind& processes;
    CThreadKind& threads;
    CModuleKind& modules;
    CHandleKind& handles;
    CWindowKind& windows;
    CHeapKind& heaps;
    CMemoryKind& memory;
};

class CListActions {
public:
    CListActions(const ListKinds& kinds, const ActionPorts& ports);
    ~CListActions();

    // The actions of a kind; none for a kind that is not one of the seven.
    CKindActions* For(const CListKind& kind) const;

private:
    std::vector<std::unique_ptr<CKindActions>> m_actions;
};

} // namespace kinglet::lists::actions
