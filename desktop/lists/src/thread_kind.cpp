#include <kinglet/lists/thread_kind.h>

#include <kinglet/lists/column_catalogues.h>
#include <kinglet/lists/list_requests.h>
#include <kinglet/lists/record_bytes.h>

namespace kinglet::lists {

std::optional<uint32_t> ThreadCpuPercent(uint32_t oldKernel, uint32_t oldUser, uint32_t oldSample,
                                         uint32_t newKernel, uint32_t newUser, uint32_t newSample) {
    if (newSample == oldSample) {
        return std::nullopt;
    }
    return ((newKernel + newUser) - (oldKernel + oldUser)) * 100u / (newSample - oldSample);
}

CThreadKind::CThreadKind(IKindEnvironment& environment)
    : CDeviceListKind(u"Thread", 1, kX86ThreadRecordSize, environment) {}

CDeviceListKind::ListRequest CThreadKind::Request() const {
    return {kListThreads, Environment().SelectedProcessId()};
}

size_t CThreadKind::WireRecordSize() const {
    return Architecture() == kArchitectureX86 ? kX86ThreadRecordSize : kArmThreadRecordSize;
}

void CThreadKind::AdjustRecord(const uint8_t* stored, uint8_t* received) {
    const auto percent =
        ThreadCpuPercent(RecordU32(stored, 72), RecordU32(stored, 76), RecordU32(stored, 80),
                         RecordU32(received, 72), RecordU32(received, 76), RecordU32(received, 80));
    if (percent) {
        SetRecordU32(received, 84, *percent);
    }
}

bool CThreadKind::Highlights(const uint8_t* record) const { return RecordU32(record, 96) != 0; }

const CColumnSet* CThreadKind::ColumnSetFor(uint16_t architecture) const {
    return ThreadColumnSet(architecture);
}

} // namespace kinglet::lists
