#include <ctime>
#include <kinglet/snapshots/snapshot_capture.h>
#include <kinglet/snapshots/snapshot_file.h>

namespace kinglet::snapshots {
bool ReadObjects(lists::IListLink& link, ObjectKind kind, uint32_t param, uint16_t architecture,
                 std::vector<RecordBytes>& records) {
    if (!link.SendListRequest(InfoOf(kind).command, param)) {
        return false;
    }
    RecordBytes record(RecordSizeOf(kind, architecture));
    while (records.size() <= kMaxRecordsPerList) {
        if (!link.ReadReply(record)) {
            return false;
        }
        if (IsEndOfList(kind, record)) {
            return true;
        }
        records.push_back(record);
    }
    return false;
}

std::optional<DeviceSnapshot> CaptureSnapshot(lists::IListLink& link, std::string& error) {
    DeviceSnapshot snapshot;
    if (!CaptureInto(link, snapshot, error, {})) {
        return std::nullopt;
    }
    return snapshot;
}

bool CaptureInto(lists::IListLink& link, DeviceSnapshot& snapshot, std::string& error,
                 const std::function<void(const ProcessObjects&)>& processRead) {
    if (!link.IsConnected()) {
        error = "not connected to a device";
        return false;
    }
    snapshot.cpuArchitecture = link.CpuArchitecture();
    snapshot.osMajor = link.OsMajor();
    std::vector<RecordBytes> processes;
    if (!ReadObjects(link, ObjectKind::Processes, 0, snapshot.cpuArchitecture, processes)) {
        error = "the link to the device was lost while reading the process list";
        return false;
    }
    // Reserved, so that a process heard of does not move.
    snapshot.processes.reserve(processes.size());
    for (RecordBytes& record : processes) {
        ProcessObjects process;
        process.process = std::move(record);
        const uint32_t processId = process.ProcessId();
        for (const ObjectKind kind : kProcessObjectKinds) {
            if (!ReadObjects(link, kind, processId, snapshot.cpuArchitecture, process.Of(kind))) {
                error = "the link to the device was lost while reading the " +
                        std::string(InfoOf(kind).name) + " of process " + std::to_string(processId);
                return false;
            }
        }
        snapshot.processes.push_back(std::move(process));
        if (processRead) {
            processRead(snapshot.processes.back());
        }
    }
    return true;
}

std::string UtcTimeText(std::chrono::system_clock::time_point when) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

} // namespace kinglet::snapshots
