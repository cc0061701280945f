#pragma once

#include <kinglet/lists/device_list_kind.h>

namespace kinglet::lists {

// The threads of the selected process. The store keeps x86-sized records
// whatever the processor; the columns follow the processor.
class CThreadKind : public CDeviceListKind {
public:
    explicit CThreadKind(IKindEnvironment& environment);
    void GetIconIds(std::vector<int>& ids) const override { ids.push_back(135); }
    // A double click (or Enter) opens the thread's call stack window.
    void OnDoubleClick(int row) override;

protected:
    ListRequest Request() const override;
    size_t WireRecordSize() const override;
    uint32_t KeyOffset() const override { return 8; }
    void AdjustRecord(const uint8_t* stored, uint8_t* received) override;
    bool Highlights(const uint8_t* record) const override;
    const CColumnSet* ColumnSetFor(uint16_t architecture) const override;
};

// CPU percentage of a thread from its kernel and user times (ms) at two
// sample times; nullopt when the sample times are the same.
std::optional<uint32_t> ThreadCpuPercent(uint32_t oldKernel, uint32_t oldUser, uint32_t oldSample,
                                         uint32_t newKernel, uint32_t newUser, uint32_t newSample);

} // namespace kinglet::lists
