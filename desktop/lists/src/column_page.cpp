/*
 * Backs a settings page on which columns of a device list are switched on and off. The choice is
 * held as one flag per column id and reaches the kind's shown list in Apply. DefaultSettings
 * differs: it resets the kind's columns at once and reloads the flags from them.
 */
#include <algorithm>
#include <kinglet/lists/column_page.h>

namespace kinglet::lists {

CColumnPage::CColumnPage(CDeviceListKind& kind) : m_kind(kind) {
    m_kind.ChooseColumnSet();
    for (int32_t id = 0; const ColumnDesc* column = m_kind.ColumnById(id); ++id) {
        m_entries.emplace_back(column->name);
    }
    SelectShown();
}

void CColumnPage::SelectShown() {
    m_selected.assign(m_entries.size(), false);
    for (int32_t id : m_kind.Shown()) {
        if (id >= 0 && static_cast<size_t>(id) < m_selected.size()) {
            m_selected[static_cast<size_t>(id)] = true;
        }
    }
}

void CColumnPage::SetSelected(int id, bool selected) {
    m_selected.at(static_cast<size_t>(id)) = selected;
    m_modified = true;
}

void CColumnPage::DefaultSettings() {
    m_modified = true;
    m_kind.ResetColumns();
    SelectShown();
}

void CColumnPage::Apply() {
    if (!m_modified) {
        return;
    }
    m_modified = false;
    auto& shown = m_kind.Shown();
    // Columns that stay keep their place and new ones join the end. Shown 3, 1 with 0 and 1
    // selected becomes 1, 0.
    for (int32_t id = 0; static_cast<size_t>(id) < m_selected.size(); ++id) {
        const auto found = std::find(shown.begin(), shown.end(), id);
        const bool isShown = found != shown.end();
        if (!m_selected[static_cast<size_t>(id)] && isShown) {
            shown.erase(found);
        } else if (m_selected[static_cast<size_t>(id)] && !isShown) {
            shown.push_back(id);
        }
    }
    if (IListControl* list = m_kind.List()) {
        m_kind.RebuildHeader();
        list->RepaintAll();
    }
}

} // namespace kinglet::lists
