/*
 * Opens the inspection windows through a set of replaceable callables, one for each kind of
 * window. Available reports whether a callable is set, and each Open method forwards its arguments
 * to its callable or does nothing when that is empty.
 */
#include <kinglet/lists/actions/inspection_window_table.h>

namespace kinglet::lists::actions {

bool CInspectionWindowTable::Available(InspectionWindow window) const {
    switch (window) {
    case InspectionWindow::CallStack:
        return static_cast<bool>(callStack);
    case InspectionWindow::HeapMap:
        return static_cast<bool>(heapMap);
    case InspectionWindow::DebugZones:
        return static_cast<bool>(debugZones);
    case InspectionWindow::PhysicalPages:
        return static_cast<bool>(physicalPages);
    case InspectionWindow::MemoryEditor:
        return static_cast<bool>(memoryEditor);
    }
    // Reached only for a value outside the cases above; a new enumerator without a case would
    // count as unavailable.
    return false;
}

// Returns nothing, so a caller that must know whether a window can open asks Available first. The
// record bytes are passed on as a view, not copied here.
void CInspectionWindowTable::OpenCallStack(std::span<const uint8_t> threadRecord) {
    if (callStack) {
        callStack(threadRecord);
    }
}

void CInspectionWindowTable::OpenHeapMap(uint32_t processId) {
    if (heapMap) {
        heapMap(processId);
    }
}

void CInspectionWindowTable::OpenDebugZones(uint32_t targetKind, uint32_t target) {
    if (debugZones) {
        debugZones(targetKind, target);
    }
}

void CInspectionWindowTable::OpenPhysicalPages(uint32_t address, uint32_t size) {
    if (physicalPages) {
        physicalPages(address, size);
    }
}

void CInspectionWindowTable::OpenMemoryEditor(uint32_t processId, uint32_t address, uint32_t size) {
    if (memoryEditor) {
        memoryEditor(processId, address, size);
    }
}

} // namespace kinglet::lists::actions
