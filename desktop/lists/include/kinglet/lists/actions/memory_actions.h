#pragma once

#include <kinglet/lists/actions/kind_actions.h>
#include <kinglet/lists/memory_kind.h>

namespace kinglet::lists::actions {

class CMemoryActions : public CKindActions {
public:
    CMemoryActions(CMemoryKind& kind, const ActionPorts& ports);

    // Both items only for a sub-block that is neither free nor reserved.
    void OnInitMenuPopup(IMenuPopup& menu, int position) override;
    int OnCommand(int id) override;
    // A row that is neither free nor reserved: the physical pages.
    void OnDoubleClick(int row) override;

private:
    // The selected row's region when it is neither free nor reserved.
    struct Range {
        uint32_t address;
        uint32_t size;
    };
    std::optional<Range> SelectedRange() const;
};

} // namespace kinglet::lists::actions
