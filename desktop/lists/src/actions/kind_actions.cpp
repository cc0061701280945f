/*
 * Supplies what the action classes of the lists share: the context menu for a row, the selected
 * record's bytes and the device's OS version.
 */
#include <kinglet/lists/actions/kind_actions.h>

namespace kinglet::lists::actions {

CKindActions::CKindActions(CDeviceListKind& kind, const ActionPorts& ports, int popupPosition)
    : m_kind(kind), m_ports(ports), m_popupPosition(popupPosition) {}

const MenuEntry* CKindActions::ContextMenuFor(int row) const {
    if (row < 0) {
        return nullptr;
    }
    return ContextPopupAt(m_popupPosition);
}

// The length is the store's record size, not the wire size; with no selection the span is empty.
std::span<const uint8_t> CKindActions::SelectedBytes() const {
    const uint8_t* record = Selected();
    return record ? std::span<const uint8_t>(record, m_kind.Store().RecordSize())
                  : std::span<const uint8_t>();
}

// Gives 0 when there is no link.
uint16_t CKindActions::OsMajor() const {
    IListLink* link = m_ports.environment.ListLink();
    return link ? link->OsMajor() : 0;
}

} // namespace kinglet::lists::actions
