#pragma once

#include <kinglet/lists/device_list_kind.h>

namespace kinglet::lists {

// The device's processes, in the upper pane.
class CProcessKind : public CDeviceListKind {
public:
    explicit CProcessKind(IKindEnvironment& environment);

    void GetIconIds(std::vector<int>& ids) const override { ids.push_back(137); }
    // The stored record of a process id, or none.
    const uint8_t* RecordOf(uint32_t processId) const { return Store().Find(processId); }

protected:
    ListRequest Request() const override;
    uint32_t KeyOffset() const override { return 8; }
    bool NeedsProcess() const override { return false; }
    void AdjustRecord(const uint8_t* stored, uint8_t* received) override;
    bool Highlights(const uint8_t* record) const override;
    const CColumnSet* ColumnSetFor(uint16_t architecture) const override;
};

// CPU percentage of a process between two samples: the busy time (kernel plus
// user of all its threads) and the tick count at the moment each was read.
// Unsigned 32-bit arithmetic; nullopt when the samples give no new figure.
std::optional<uint32_t> ProcessCpuPercent(uint32_t oldBusy, uint32_t oldSample, uint32_t newBusy,
                                          uint32_t newSample);

} // namespace kinglet::lists
