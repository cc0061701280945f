#pragma once

#include <kinglet/lists/device_list_kind.h>

namespace kinglet::lists {

// The windows of the selected process as a tree: a window's children follow
// it, indented by level; only windows whose shown flag is set have rows, and
// a double click expands or collapses the children of the selected window.
class CWindowKind : public CDeviceListKind {
public:
    explicit CWindowKind(IKindEnvironment& environment);
    void GetIconIds(std::vector<int>& ids) const override { ids.push_back(142); }
    void OnDoubleClick(int row) override;

    // Expands or collapses the children of the selected window; true when a
    // row was inserted or removed.
    bool ToggleChildrenOfSelected();

protected:
    ListRequest Request() const override;
    uint32_t KeyOffset() const override { return 4; }
    // The shown flag stays as the user left it.
    void AdjustRecord(const uint8_t* stored, uint8_t* received) override;
    bool ShowsRecord(const uint8_t* record) const override;
    // A top-level window.
    bool Highlights(const uint8_t* record) const override;
    const CColumnSet* ColumnSetFor(uint16_t architecture) const override;

private:
    void HideDescendants(uint32_t window);
};

} // namespace kinglet::lists
