#pragma once

#include <kinglet/lists/device_list_kind.h>
#include <string>
#include <vector>

// One page of the Select Columns sheet: every column of a kind, the shown
// ones selected. Applying the page changes the kind's shown list: columns that
// stay selected keep their place, deselected ones go, newly selected ones are
// added at the right end in catalogue order.
namespace kinglet::lists {

class CColumnPage {
public:
    // Fills the page from the kind's column set for the current processor.
    explicit CColumnPage(CDeviceListKind& kind);

    const std::u16string& Title() const { return m_kind.Name(); }
    // The entries; an entry's index is its column id.
    const std::vector<std::u16string>& Entries() const { return m_entries; }
    bool IsSelected(int id) const { return m_selected.at(static_cast<size_t>(id)); }
    bool Modified() const { return m_modified; }

    // The user toggled an entry.
    void SetSelected(int id, bool selected);
    // "Default Settings": the kind's default columns at once, whether or not
    // the sheet is later cancelled.
    void DefaultSettings();
    // OK or Apply: a modified page changes its kind and is clean again.
    void Apply();

private:
    void SelectShown();

    CDeviceListKind& m_kind;
    std::vector<std::u16string> m_entries;
    std::vector<bool> m_selected;
    bool m_modified = false;
};

} // namespace kinglet::lists
