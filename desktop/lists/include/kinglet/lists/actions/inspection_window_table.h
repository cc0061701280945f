#pragma once

#include <functional>
#include <kinglet/lists/actions/action_ports.h>

// The inspection windows as the program registers them: each tool that is
// built hands its open function here; a window with none is unavailable, so
// its menu items stay disabled.
namespace kinglet::lists::actions {

class CInspectionWindowTable final : public IInspectionWindows {
public:
    std::function<void(std::span<const uint8_t>)> callStack;
    std::function<void(uint32_t processId)> heapMap;
    std::function<void(uint32_t targetKind, uint32_t target)> debugZones;
    std::function<void(uint32_t address, uint32_t size)> physicalPages;
    std::function<void(uint32_t processId, uint32_t address, uint32_t size)> memoryEditor;

    bool Available(InspectionWindow window) const override;
    void OpenCallStack(std::span<const uint8_t> threadRecord) override;
    void OpenHeapMap(uint32_t processId) override;
    void OpenDebugZones(uint32_t targetKind, uint32_t target) override;
    void OpenPhysicalPages(uint32_t address, uint32_t size) override;
    void OpenMemoryEditor(uint32_t processId, uint32_t address, uint32_t size) override;
};

} // namespace kinglet::lists::actions
