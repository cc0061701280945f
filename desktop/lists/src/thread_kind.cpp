/*
 * Lists the threads of the selected process, computes their CPU share from the stored and the
 * received sample, and opens a call stack on double click. The architecture decides the wire size
 * and the column set, while the fields used here are read through a view common to both record
 * layouts.
 */
#include <kinglet/lists/column_catalogues.h>
#include <kinglet/lists/list_requests.h>
#include <kinglet/lists/thread_kind.h>
#include <kinglet/protocol/thread_record.h>

namespace kinglet::lists {

std::optional<uint32_t> ThreadCpuPercent(uint32_t oldKernel, uint32_t oldUser, uint32_t oldSample,
                                         uint32_t newKernel, uint32_t newUser, uint32_t newSample) {
    if (newSample == oldSample) {
        return std::nullopt;
    }
    // Kernel and user time count together: 100 + 200 growing to 150 + 250 over a sample step of
    // 1000 gives 100 * 100 / 1000 = 10. A thread that used no time gets 0, whereas a process in
    // that state gets no value.
    return ((newKernel + newUser) - (oldKernel + oldUser)) * 100u / (newSample - oldSample);
}

CThreadKind::CThreadKind(IKindEnvironment& environment)
    : CDeviceListKind(u"Thread", 1, kX86ThreadRecordSize, environment) {}

CDeviceListKind::ListRequest CThreadKind::Request() const {
    return {kListThreads, Environment().SelectedProcessId()};
}

// Architectures other than x86 share the ARM size.
size_t CThreadKind::WireRecordSize() const {
    return Architecture() == kArchitectureX86 ? kX86ThreadRecordSize : kArmThreadRecordSize;
}

void CThreadKind::AdjustRecord(const uint8_t* stored, uint8_t* received) {
    const protocol::ThreadCommonView before(stored);
    protocol::ThreadCommonRef after(received);
    const auto percent =
        ThreadCpuPercent(before.KernelTimeMs(), before.UserTimeMs(), before.DetailTickMs(),
                         after.KernelTimeMs(), after.UserTimeMs(), after.DetailTickMs());
    if (percent) {
        after.SetCpuPercent(*percent);
    }
}

void CThreadKind::OnDoubleClick(int row) {
    if (const uint8_t* record = RecordOfRow(row)) {
        const protocol::ThreadCommonView thread(record);
        Environment().ViewCallStack(thread.ThreadId(), thread.OwnerProcessId(),
                                    thread.StartModule().ToU16String());
    }
}

bool CThreadKind::Highlights(const uint8_t* record) const {
    return protocol::ThreadCommonView(record).IsMainThread() != 0;
}

const CColumnSet* CThreadKind::ColumnSetFor(uint16_t architecture) const {
    return ThreadColumnSet(architecture);
}

} // namespace kinglet::lists
