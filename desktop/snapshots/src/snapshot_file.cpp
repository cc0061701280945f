#include "json_text.h"
#include "record_json.h"

#include <algorithm>
#include <fstream>
#include <future>
#include <kinglet/profile/atomic_file.h>
#include <kinglet/protocol/device_records.h>
#include <kinglet/snapshots/snapshot_file.h>
#include <set>
#include <sstream>
#include <thread>

namespace kinglet::snapshots {
namespace {

using nlohmann::json;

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

const json& Member(const json& object, const char* name, const std::string& where) {
    const auto found = object.find(name);
    if (found == object.end()) {
        throw SnapshotError(where + ": \"" + name + "\" is missing");
    }
    return *found;
}

uint16_t SmallNumber(const json& object, const char* name, const std::string& where) {
    const json& value = Member(object, name, where);
    if (!value.is_number_unsigned() || value.get<uint64_t>() > UINT16_MAX) {
        throw SnapshotError(where + ": \"" + name + "\" is not a number from 0 to 65535");
    }
    return static_cast<uint16_t>(value.get<uint64_t>());
}

std::string Text(const json& object, const char* name, const std::string& where) {
    const json& value = Member(object, name, where);
    if (!value.is_string()) {
        throw SnapshotError(where + ": \"" + name + "\" is not a string");
    }
    return protocol::ValidUtf8(value.get_ref<const std::string&>());
}

const json& List(const json& object, const char* name, const std::string& where) {
    const json& value = Member(object, name, where);
    if (!value.is_array()) {
        throw SnapshotError(where + ": \"" + name + "\" is not a list");
    }
    if (value.size() > kMaxRecordsPerList) {
        throw SnapshotError(where + ": \"" + name + "\" holds more than " +
                            std::to_string(kMaxRecordsPerList) + " records");
    }
    return value;
}

void CheckFormat(const json& document) {
    if (!document.is_object()) {
        throw SnapshotError("not a snapshot: the document is not a JSON object");
    }
    const auto format = document.find("format");
    if (format == document.end() || !format->is_string() ||
        format->get_ref<const std::string&>() != kSnapshotFormat) {
        throw SnapshotError("not a snapshot: \"format\" is not \"" + std::string(kSnapshotFormat) +
                            "\"");
    }
    const auto version = document.find("version");
    if (version == document.end() || !version->is_number_integer()) {
        throw SnapshotError("\"version\" is missing or not a number");
    }
    if (*version != kSnapshotVersion) {
        throw SnapshotError("snapshot version " + version->dump() +
                            " is not supported (this program reads version " +
                            std::to_string(kSnapshotVersion) + ")");
    }
}

ProcessObjects ProcessFromJson(const json& value, uint16_t architecture, const std::string& where) {
    if (!value.is_object()) {
        throw SnapshotError(where + " is not an object");
    }
    ProcessObjects process;
    process.process = RecordFromJson(
        Member(value, "record", where), FieldsOf(ObjectKind::Processes, architecture),
        RecordSizeOf(ObjectKind::Processes, architecture), where + ".record");
    for (const ObjectKind kind : kProcessObjectKinds) {
        const std::string name(InfoOf(kind).name);
        const json& records = List(value, name.c_str(), where);
        const auto fields = FieldsOf(kind, architecture);
        const std::size_t size = RecordSizeOf(kind, architecture);
        auto& kept = process.Of(kind);
        kept.reserve(records.size());
        for (std::size_t i = 0; i < records.size(); ++i) {
            kept.push_back(RecordFromJson(records[i], fields, size,
                                          where + "." + name + "[" + std::to_string(i) + "]"));
        }
    }
    return process;
}

} // namespace

std::string SnapshotToJson(const DeviceSnapshot& snapshot) {
    const std::vector<std::string> processes = EncodeProcesses(snapshot);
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

DeviceSnapshot SnapshotFromJson(std::string_view text) {
    const json document = json::parse(text, nullptr, false);
    if (document.is_discarded()) {
        throw SnapshotError("not a snapshot: the file is not JSON");
    }
    CheckFormat(document);
    DeviceSnapshot snapshot;
    snapshot.takenAtUtc = Text(document, "takenAt", "snapshot");
    const json& device = Member(document, "device", "snapshot");
    if (!device.is_object()) {
        throw SnapshotError("snapshot: \"device\" is not an object");
    }
    snapshot.deviceName = Text(device, "name", "device");
    snapshot.cpuArchitecture = SmallNumber(device, "cpuArchitecture", "device");
    if (snapshot.cpuArchitecture != 0 && snapshot.cpuArchitecture != 5) {
        throw SnapshotError("device: \"cpuArchitecture\" is neither 0 (x86) nor 5 (ARM)");
    }
    snapshot.osMajor = SmallNumber(device, "osMajor", "device");
    if (const json& info = Member(document, "systemInformation", "snapshot"); !info.is_null()) {
        snapshot.systemInfo = RecordFromJson(
            info, SystemInfoFields(), protocol::DeviceInfoLayout::kSize, "systemInformation");
    }
    const json& processes = List(document, "processes", "snapshot");
    std::set<uint32_t> seen;
    for (std::size_t i = 0; i < processes.size(); ++i) {
        const std::string where = "processes[" + std::to_string(i) + "]";
        ProcessObjects process = ProcessFromJson(processes[i], snapshot.cpuArchitecture, where);
        if (!seen.insert(process.ProcessId()).second) {
            throw SnapshotError(where + ": process id " + std::to_string(process.ProcessId()) +
                                " appears twice");
        }
        snapshot.processes.push_back(std::move(process));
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
