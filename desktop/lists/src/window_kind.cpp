#include <kinglet/lists/column_catalogues.h>
#include <kinglet/lists/list_requests.h>
#include <kinglet/lists/record_bytes.h>
#include <kinglet/lists/window_kind.h>
#include <kinglet/protocol/window_record.h>

namespace kinglet::lists {
namespace {

using Window = protocol::WindowLayout;
constexpr size_t kHandleOffset = Window::WindowHandle.offset;
constexpr size_t kParentOffset = Window::ParentWindow.offset;
// The desktop keeps a row's shown-in-tree flag in the record's top-level word.
constexpr size_t kShownOffset = Window::IsTopLevel.offset;
constexpr size_t kLevelOffset = Window::TreeLevel.offset;

} // namespace

CWindowKind::CWindowKind(IKindEnvironment& environment)
    : CDeviceListKind(u"Window", 5, kWindowRecordSize, environment) {}

CDeviceListKind::ListRequest CWindowKind::Request() const {
    return {kListWindows, Environment().SelectedProcessId()};
}

void CWindowKind::AdjustRecord(const uint8_t* stored, uint8_t* received) {
    // Without this copy the received top-level word would replace the flag, and a refresh would
    // undo what the user had opened or closed.
    SetRecordU32(received, kShownOffset, RecordU32(stored, kShownOffset));
}

bool CWindowKind::ShowsRecord(const uint8_t* record) const {
    return RecordU32(record, kShownOffset) != 0;
}

bool CWindowKind::Highlights(const uint8_t* record) const {
    return RecordU32(record, kLevelOffset) == 0;
}

const CColumnSet* CWindowKind::ColumnSetFor(uint16_t) const {
    return &WindowColumnSet();
}

void CWindowKind::OnDoubleClick(int) {
    ToggleChildrenOfSelected();
}

// The flag is cleared before the descent and children already hidden are skipped, so parent links
// that form a loop still come to an end. A window that names itself as its parent is passed over.
void CWindowKind::HideDescendants(uint32_t window) {
    MutableStore().ForEach([&](uint32_t key, RecordEntry& entry) {
        uint8_t* record = entry.bytes.get();
        if (RecordU32(record, kParentOffset) == window && key != window &&
            RecordU32(record, kShownOffset) != 0) {
            SetRecordU32(record, kShownOffset, 0);
            HideDescendants(key);
        }
    });
}

bool CWindowKind::ToggleChildrenOfSelected() {
    const uint8_t* selected = SelectedRecord();
    if (selected == nullptr || m_list == nullptr) {
        return false;
    }
    const uint32_t window = RecordU32(selected, kHandleOffset);
    std::vector<RecordEntry*> expanded;
    bool toggled = false;
    MutableStore().ForEach([&](uint32_t key, RecordEntry& entry) {
        uint8_t* record = entry.bytes.get();
        if (RecordU32(record, kParentOffset) != window || key == window) {
            return;
        }
        toggled = true;
        const bool nowShown = RecordU32(record, kShownOffset) == 0;
        SetRecordU32(record, kShownOffset, nowShown ? 1 : 0);
        if (nowShown) {
            if (MatchesFilter(record)) { // a filtered-out child stays without a row
                expanded.push_back(&entry);
            }
        } else {
            HideDescendants(key);
        }
    });
    if (!toggled) {
        return false;
    }
    if (!expanded.empty()) {
        int row = 0;
        while (row < m_list->RowCount() && RecordOfRow(row) != selected) {
            ++row;
        }
        for (RecordEntry* entry : expanded) {
            m_list->InsertRow(++row, entry);
        }
    } else {
        for (int row = 0; row < m_list->RowCount();) {
            if (RecordU32(RecordOfRow(row), kShownOffset) == 0) {
                m_list->DeleteRow(row);
            } else {
                ++row;
            }
        }
    }
    m_list->RepaintAll();
    return true;
}

} // namespace kinglet::lists
