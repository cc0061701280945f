#include "json_text.h"
#include "record_json.h"
#include "snapshot_reader.h"

#include <algorithm>
#include <fstream>
#include <future>
#include <kinglet/profile/atomic_file.h>
#include <kinglet/protocol/device_records.h>
#include <kinglet/snapshots/snapshot_capture.h>
#include <kinglet/snapshots/snapshot_file.h>
#include <set>
#include <sstream>
#include <thread>

namespace kinglet::snapshots {
namespace {

constexpr std::size_t kEncodingThreads = 4;

std::span<const protocol::FieldInfo> SystemInfoFields() {
    return protocol::DeviceInfoLayout::kFields;
}

// One process: its record, then each kind's records one to a line.
void AppendProcess(std::string& out, const ProcessObjects& process, uint16_t architecture) {
    out += "{\"record\":";
    AppendRecordJson(out, FieldsOf(ObjectKind::Processes, architecture), process.process);
    for (const ObjectKind kind : kProcessObjectKinds) {
        out += ",\n \"";
        out.append(InfoOf(kind).name);
        out += "\":[";
        const auto fields = FieldsOf(kind, architecture);
        bool first = true;
        for (const RecordBytes& record : process.Of(kind)) {
            out += first ? "\n  " : ",\n  ";
            first = false;
            AppendRecordJson(out, fields, record);
        }
        out += "]";
    }
    out += "}";
}

// Enough for the usual records, so that the text is seldom moved.
std::size_t EstimatedSize(const ProcessObjects& process) {
    std::size_t records = 1;
    for (const auto& each : process.records) {
        records += each.size();
    }
    return 512 * records;
}

// Each process's text, the processes shared out among a few threads: they
// read only the snapshot, and the text of a big device takes a while.
std::vector<std::string> EncodeProcesses(const DeviceSnapshot& snapshot) {
    std::vector<std::string> texts(snapshot.processes.size());
    const std::size_t workers = std::min<std::size_t>(
        {kEncodingThreads, std::max(1u, std::thread::hardware_concurrency()), texts.size()});
    const auto encode = [&](std::size_t first) {
        for (std::size_t i = first; i < texts.size(); i += std::max<std::size_t>(1, workers)) {
            texts[i].reserve(EstimatedSize(snapshot.processes[i]));
            AppendProcess(texts[i], snapshot.processes[i], snapshot.cpuArchitecture);
        }
    };
    std::vector<std::future<void>> running;
    for (std::size_t worker = 1; worker < workers; ++worker) {
        running.push_back(std::async(std::launch::async, encode, worker));
    }
    encode(0);
    for (auto& each : running) {
        each.get();
    }
    return texts;
}

// The document around the processes' texts.
std::string DocumentText(const DeviceSnapshot& snapshot,
                         const std::vector<std::string>& processes) {
    std::size_t size = 4096;
    for (const std::string& text : processes) {
        size += text.size() + 2;
    }
    std::string out;
    out.reserve(size);
    out += "{\"format\":";
    AppendJsonString(out, kSnapshotFormat);
    out += ",\"version\":";
    AppendJsonNumber(out, static_cast<int64_t>(kSnapshotVersion));
    out += ",\n\"takenAt\":";
    AppendJsonString(out, snapshot.takenAtUtc);
    out += ",\n\"device\":{\"name\":";
    AppendJsonString(out, snapshot.deviceName);
    out += ",\"cpuArchitecture\":";
    AppendJsonNumber(out, uint64_t{snapshot.cpuArchitecture});
    out += ",\"osMajor\":";
    AppendJsonNumber(out, uint64_t{snapshot.osMajor});
    out += "},\n\"systemInformation\":";
    if (snapshot.systemInfo.size() == protocol::DeviceInfoLayout::kSize) {
        AppendRecordJson(out, SystemInfoFields(), snapshot.systemInfo);
    } else {
        out += "null";
    }
    out += ",\n\"processes\":[";
    for (std::size_t i = 0; i < processes.size(); ++i) {
        out += i == 0 ? "\n" : ",\n";
        out += processes[i];
    }
    out += "]}\n";
    return out;
}

} // namespace

std::string SnapshotToJson(const DeviceSnapshot& snapshot) {
    return DocumentText(snapshot, EncodeProcesses(snapshot));
}

DeviceSnapshot SnapshotFromJson(std::string_view text) {
    return ReadSnapshotJson(text);
}

std::optional<DeviceSnapshot>
CaptureAndSaveSnapshot(lists::IListLink& link, const std::filesystem::path& path,
                       const std::function<void(DeviceSnapshot&)>& complete, std::string& error) {
    std::vector<std::future<std::string>> texts;
    // The snapshot outlives the texts' threads, which read its processes.
    DeviceSnapshot snapshot;
    const bool read =
        CaptureInto(link, snapshot, error, [&texts, &snapshot](const ProcessObjects& process) {
            const uint16_t architecture = snapshot.cpuArchitecture;
            texts.push_back(std::async(std::launch::async, [&process, architecture] {
                std::string text;
                text.reserve(EstimatedSize(process));
                AppendProcess(text, process, architecture);
                return text;
            }));
        });
    std::vector<std::string> processes;
    for (auto& text : texts) {
        processes.push_back(text.get());
    }
    if (!read) {
        return std::nullopt;
    }
    if (complete) {
        complete(snapshot);
    }
    if (!shell::ReplaceFileAtomically(path, DocumentText(snapshot, processes))) {
        error = "cannot write the snapshot " + path.string();
        return std::nullopt;
    }
    return snapshot;
}

bool SaveSnapshot(const std::filesystem::path& path, const DeviceSnapshot& snapshot,
                  std::string& error) {
    if (!shell::ReplaceFileAtomically(path, SnapshotToJson(snapshot))) {
        error = "cannot write the snapshot " + path.string();
        return false;
    }
    return true;
}

std::optional<DeviceSnapshot> LoadSnapshot(const std::filesystem::path& path, std::string& error) {
    std::error_code failure;
    const std::uintmax_t size = std::filesystem::file_size(path, failure);
    if (failure) {
        error = "cannot read the snapshot " + path.string() + ": " + failure.message();
        return std::nullopt;
    }
    if (size > kMaxSnapshotFileBytes) {
        error = path.string() + " is too large for a snapshot";
        return std::nullopt;
    }
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    if (!file) {
        error = "cannot read the snapshot " + path.string();
        return std::nullopt;
    }
    try {
        return SnapshotFromJson(text.str());
    } catch (const SnapshotError& refused) {
        error = path.string() + ": " + refused.what();
    }
    return std::nullopt;
}

} // namespace kinglet::snapshots
