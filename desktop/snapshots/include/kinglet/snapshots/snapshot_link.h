// A snapshot served as a connected device: each list request of the lists is
// answered with the records the snapshot holds for it, followed by the end of
// the list, so the list kinds show a snapshot exactly as they showed the
// device. It answers list requests only; nothing reaches a device.
#pragma once

#include <kinglet/lists/list_link.h>
#include <kinglet/snapshots/device_snapshot.h>
#include <memory>

namespace kinglet::snapshots {

class CSnapshotLink final : public lists::IListLink {
public:
    explicit CSnapshotLink(std::shared_ptr<const DeviceSnapshot> snapshot)
        : m_snapshot(std::move(snapshot)) {}

    const DeviceSnapshot& Snapshot() const { return *m_snapshot; }

    bool IsConnected() const override { return true; }
    uint16_t CpuArchitecture() const override { return m_snapshot->cpuArchitecture; }
    uint16_t OsMajor() const override { return m_snapshot->osMajor; }
    // A list of another process than the snapshot holds (or the whole address
    // space's memory map) is answered as an empty list.
    bool SendListRequest(uint32_t command, uint32_t param) override;
    bool ReadReply(std::span<uint8_t> bytes) override;

private:
    std::shared_ptr<const DeviceSnapshot> m_snapshot;
    const std::vector<RecordBytes>* m_pending = nullptr;
    std::vector<RecordBytes> m_processRecords;
    ObjectKind m_kind = ObjectKind::Processes;
    std::size_t m_next = 0;
    bool m_answering = false;
};

} // namespace kinglet::snapshots
