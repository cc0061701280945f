#pragma once

#include <kinglet/lists/device_list_kind.h>

namespace kinglet::lists {

// The heap blocks of the selected process.
class CHeapKind : public CDeviceListKind {
public:
    explicit CHeapKind(IKindEnvironment& environment);
    void GetIconIds(std::vector<int>& ids) const override { ids.push_back(145); }
    int OnCommand(int) override { return 1; }

protected:
    ListRequest Request() const override;
    uint32_t KeyOffset() const override { return 8; }
    // Blocks of another process are dropped before the new fetch.
    void BeforeRefresh() override;
    // A free block.
    bool Highlights(const uint8_t* record) const override { return (record[16] & 2) != 0; }
    const CColumnSet* ColumnSetFor(uint16_t architecture) const override;
};

} // namespace kinglet::lists
