#include <algorithm>
#include <kinglet/snapshots/snapshot_link.h>

namespace kinglet::snapshots {
namespace {

const std::vector<RecordBytes> kNoRecords;

} // namespace

bool CSnapshotLink::SendListRequest(uint32_t command, uint32_t param) {
    const ObjectKindInfo* info = InfoOfCommand(command);
    if (info == nullptr) {
        m_answering = false;
        return false;
    }
    m_kind = info->kind;
    m_next = 0;
    m_answering = true;
    if (m_kind == ObjectKind::Processes) {
        if (m_processRecords.size() != m_snapshot->processes.size()) {
            for (const ProcessObjects& process : m_snapshot->processes) {
                m_processRecords.push_back(process.process);
            }
        }
        m_pending = &m_processRecords;
        return true;
    }
    const ProcessObjects* process = m_snapshot->Find(param);
    m_pending = process != nullptr ? &process->Of(m_kind) : &kNoRecords;
    return true;
}

bool CSnapshotLink::ReadReply(std::span<uint8_t> bytes) {
    if (!m_answering) {
        return false;
    }
    if (m_next < m_pending->size()) {
        const RecordBytes& record = (*m_pending)[m_next++];
        const std::size_t count = std::min(bytes.size(), record.size());
        std::copy_n(record.begin(), count, bytes.begin());
        std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(count), bytes.end(), uint8_t{0});
        return true;
    }
    MakeEndOfList(m_kind, bytes);
    m_answering = false;
    return true;
}

} // namespace kinglet::snapshots
