#include <kinglet/lists/process_kind.h>

#include <kinglet/lists/column_catalogues.h>
#include <kinglet/lists/formatters.h>
#include <kinglet/lists/list_requests.h>
#include <kinglet/lists/record_bytes.h>

namespace kinglet::lists {

std::optional<uint32_t> ProcessCpuPercent(uint32_t oldBusy, uint32_t oldSample, uint32_t newBusy,
                                          uint32_t newSample) {
    if (oldSample == newSample || newBusy <= oldBusy) {
        return std::nullopt;
    }
    return (newBusy - oldBusy) * 100u / (newSample - oldSample);
}

CProcessKind::CProcessKind(IKindEnvironment& environment)
    : CDeviceListKind(u"Process", 0, kProcessRecordSize, environment) {}

CDeviceListKind::ListRequest CProcessKind::Request() const { return {kListProcesses, 0}; }

void CProcessKind::AdjustRecord(const uint8_t* stored, uint8_t* received) {
    const auto percent = ProcessCpuPercent(RecordU32(stored, 584), RecordU32(stored, 588),
                                           RecordU32(received, 584), RecordU32(received, 588));
    if (percent) {
        SetRecordU32(received, 592, *percent);
    }
}

bool CProcessKind::Highlights(const uint8_t* record) const {
    return record[632] != RomFileType(CurrentFormatContext().osMajor);
}

const CColumnSet* CProcessKind::ColumnSetFor(uint16_t) const { return &ProcessColumnSet(); }

} // namespace kinglet::lists
