#pragma once

#include <kinglet/lists/device_list_kind.h>

namespace kinglet::lists {

// The memory map of the selected process, or of the whole address space when
// "View Global Memory" is on. Rows are regions followed by their sub-blocks.
class CMemoryKind : public CDeviceListKind {
public:
    explicit CMemoryKind(IKindEnvironment& environment);
    void GetIconIds(std::vector<int>& ids) const override { ids.push_back(138); }
    // The device walks the address space upward: each region, then its blocks
    // (a block's base is the region's with bit 0 set), so the records arrive
    // in ascending base address, the key and the default sort.
    bool ArrivesInListedOrder() const override { return true; }

protected:
    ListRequest Request() const override;
    uint32_t KeyOffset() const override { return 0; }
    bool IsEndOfList(const uint8_t* record) const override;
    void BeforeRefresh() override;
    // A region (not a sub-block) that is not free.
    bool Highlights(const uint8_t* record) const override;
    const CColumnSet* ColumnSetFor(uint16_t architecture) const override;

private:
    bool m_globalAtLastRefresh = false;
};

} // namespace kinglet::lists
