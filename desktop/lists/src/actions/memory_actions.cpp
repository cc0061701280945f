/*
 * Opens the physical page view or the memory editor for the block selected in the memory map.
 * SelectedRange turns the record into an address and a size, and the menu, the command and the
 * double click all depend on its having a value.
 */
#include <kinglet/lists/actions/memory_actions.h>
#include <kinglet/protocol/memory_records.h>

namespace kinglet::lists::actions {

CMemoryActions::CMemoryActions(CMemoryKind& kind, const ActionPorts& ports)
    : CKindActions(kind, ports, kMemoryPopup) {}

std::optional<CMemoryActions::Range> CMemoryActions::SelectedRange() const {
    const uint8_t* record = Selected();
    if (record == nullptr) {
        return std::nullopt;
    }
    // The region part starts both forms of a memory map record.
    const protocol::RegionBlockView region(record);
    const uint32_t type = region.BlockType();
    // Free and reserved regions have no committed memory to show, so they yield no range and both
    // commands do nothing.
    if (type == protocol::kMemFree || type == protocol::kMemReserved) {
        return std::nullopt;
    }
    // The base word also carries detail bits, which must be cleared to leave the address; the size
    // is used unchanged.
    return Range{region.BlockBase() & ~protocol::kRegionBlockDetail, region.BlockSize()};
}

void CMemoryActions::OnInitMenuPopup(IMenuPopup& menu, int) {
    const uint8_t* record = Selected();
    const bool subBlock = record && protocol::IsBlockRecord(protocol::MemoryView(record)) &&
                          SelectedRange().has_value();
    menu.EnableItem(kCmdViewPhysicalPages, subBlock && Available(InspectionWindow::PhysicalPages));
    menu.EnableItem(kCmdEditMemory, subBlock && Available(InspectionWindow::MemoryEditor));
}

int CMemoryActions::OnCommand(int id) {
    const auto range = SelectedRange();
    // A double click comes here without the menu, so the selection is checked again.
    if (!range) {
        return 0;
    }
    if (id == kCmdViewPhysicalPages && Available(InspectionWindow::PhysicalPages)) {
        m_ports.windows.OpenPhysicalPages(range->address, range->size);
    } else if (id == kCmdEditMemory && Available(InspectionWindow::MemoryEditor)) {
        m_ports.windows.OpenMemoryEditor(m_ports.environment.SelectedProcessId(), range->address,
                                         range->size);
    }
    return 0;
}

void CMemoryActions::OnDoubleClick(int row) {
    if (row >= 0) {
        OnCommand(kCmdViewPhysicalPages);
    }
}

} // namespace kinglet::lists::actions
