#pragma once

#include <kinglet/lists/device_list_kind.h>

namespace kinglet::lists {

// The kernel handles of the selected process.
class CHandleKind : public CDeviceListKind {
public:
    explicit CHandleKind(IKindEnvironment& environment);
    void GetIconIds(std::vector<int>& ids) const override { ids.push_back(159); }
    int OnCommand(int) override { return 1; }

protected:
    ListRequest Request() const override;
    uint32_t KeyOffset() const override { return 4; }
    // Besides the common change of process, the handle list is rebuilt whole
    // once after a change of process that found records in the store.
    void BeforeRefresh() override;
    const CColumnSet* ColumnSetFor(uint16_t architecture) const override;

private:
    uint32_t m_rebuiltForProcess = 0;
};

} // namespace kinglet::lists
