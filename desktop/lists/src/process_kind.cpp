/*
 * Lists the processes and works out their CPU share from two samples: AdjustRecord compares the
 * stored record with the one just received and writes the result into the latter.
 */
#include <kinglet/lists/column_catalogues.h>
#include <kinglet/lists/formatters.h>
#include <kinglet/lists/list_requests.h>
#include <kinglet/lists/process_kind.h>
#include <kinglet/protocol/process_record.h>

namespace kinglet::lists {

// Busy time rising from 500 to 700 while the sample time goes from 1000 to 2000 gives 200 * 100 /
// 1000 = 20. Equal sample times would divide by zero, and busy time that has not grown gives no
// value; the received record then keeps the percentage it came with.
std::optional<uint32_t> ProcessCpuPercent(uint32_t oldBusy, uint32_t oldSample, uint32_t newBusy,
                                          uint32_t newSample) {
    if (oldSample == newSample || newBusy <= oldBusy) {
        return std::nullopt;
    }
    return (newBusy - oldBusy) * 100u / (newSample - oldSample);
}

CProcessKind::CProcessKind(IKindEnvironment& environment)
    : CDeviceListKind(u"Process", 0, kProcessRecordSize, environment) {}

CDeviceListKind::ListRequest CProcessKind::Request() const {
    return {kListProcesses, 0};
}

void CProcessKind::AdjustRecord(const uint8_t* stored, uint8_t* received) {
    const protocol::ProcessView before(stored);
    protocol::ProcessRef after(received);
    const auto percent = ProcessCpuPercent(before.CpuTimeMs(), before.DetailTickMs(),
                                           after.CpuTimeMs(), after.DetailTickMs());
    if (percent) {
        after.SetCpuPercent(*percent);
    }
}

bool CProcessKind::Highlights(const uint8_t* record) const {
    return protocol::ProcessView(record).ImageFileType() !=
           RomFileType(CurrentFormatContext().osMajor);
}

const CColumnSet* CProcessKind::ColumnSetFor(uint16_t) const {
    return &ProcessColumnSet();
}

} // namespace kinglet::lists
