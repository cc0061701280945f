#pragma once

#include <kinglet/lists/device_list_kind.h>

namespace kinglet::lists {

// The modules loaded in the selected process, keyed by load address.
class CModuleKind : public CDeviceListKind {
public:
    explicit CModuleKind(IKindEnvironment& environment);
    void GetIconIds(std::vector<int>& ids) const override { ids.push_back(136); }

protected:
    ListRequest Request() const override;
    uint32_t KeyOffset() const override { return 20; }
    // A relocated module: its preferred base differs from its load address.
    bool Highlights(const uint8_t* record) const override;
    RowColour HighlightColour() const override { return {255, 255, 0}; }
    const CColumnSet* ColumnSetFor(uint16_t architecture) const override;
};

} // namespace kinglet::lists
