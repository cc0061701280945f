#pragma once

#include <kinglet/lists/actions/kind_actions.h>
#include <kinglet/lists/process_kind.h>

namespace kinglet::lists::actions {

// The termination question of a process.
std::string TerminateQuestion(std::u16string_view processName);

class CProcessActions : public CKindActions {
public:
    CProcessActions(CProcessKind& kind, const ActionPorts& ports);

    void OnInitMenuPopup(IMenuPopup& menu, int position) override;
    int OnCommand(int id) override;
    // A row: the heap map.
    void OnDoubleClick(int row) override;
    // Enter: the heap map; Delete: terminate (after the question).
    void OnKeyDown(unsigned key) override;

private:
    uint32_t SelectedProcessId() const;
    void OpenHeapMap();
    void CompactHeap();
    void Terminate();
    void OpenDebugZones();
    void LoadModule();
};

} // namespace kinglet::lists::actions
