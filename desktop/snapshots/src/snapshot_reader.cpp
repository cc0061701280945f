#include "snapshot_reader.h"

#include "record_json.h"

#include <kinglet/protocol/device_records.h>
#include <kinglet/protocol/text.h>
#include <kinglet/snapshots/snapshot_file.h>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <vector>

namespace kinglet::snapshots {
namespace {

using nlohmann::json;

// Where the parser is: each open object or list of the file.
enum class Place { Root, Top, Device, Processes, Process, KindList, Record, Skipped };

// One record being filled from its object's fields.
struct OpenRecord {
    std::span<const protocol::FieldInfo> fields;
    RecordBytes bytes;
    std::vector<bool> seen;
    const protocol::FieldInfo* field = nullptr; // of the key just read
    std::size_t next = 0;                       // the field the next key usually names
};

bool IsKindName(std::string_view name) {
    for (const ObjectKind kind : kProcessObjectKinds) {
        if (InfoOf(kind).name == name) {
            return true;
        }
    }
    return false;
}

class SnapshotReader final : public nlohmann::json_sax<json> {
public:
    bool VersionSeen() const { return m_version; }
    DeviceSnapshot Take() {
        if (!m_format) {
            throw SnapshotError("not a snapshot: \"format\" is not \"" +
                                std::string(kSnapshotFormat) + "\"");
        }
        if (!m_version) {
            throw SnapshotError("\"version\" is missing or not a number");
        }
        if (!m_processesSeen) {
            throw SnapshotError("snapshot: \"processes\" is missing");
        }
        return std::move(m_snapshot);
    }

    bool null() override { return Value(json(nullptr)); }
    bool boolean(bool value) override { return Value(json(value)); }
    bool number_integer(number_integer_t value) override { return Value(json(value)); }
    bool number_unsigned(number_unsigned_t value) override { return Value(json(value)); }
    bool number_float(number_float_t value, const string_t&) override { return Value(json(value)); }
    bool string(string_t& value) override { return Value(json(std::move(value))); }
    bool binary(binary_t&) override { return Value(json("binary")); }
    bool key(string_t& name) override;
    bool start_object(std::size_t) override;
    bool end_object() override;
    bool start_array(std::size_t) override;
    bool end_array() override;
    bool parse_error(std::size_t position, const std::string&,
                     const nlohmann::detail::exception&) override {
        throw SnapshotError("not a snapshot: the file is not JSON (at byte " +
                            std::to_string(position) + ")");
    }

private:
    Place Here() const { return m_places.empty() ? Place::Root : m_places.back(); }
    std::string ProcessWhere() const { return "processes[" + std::to_string(m_processIndex) + "]"; }
    std::string RecordWhere() const;
    bool Value(const json& value);
    void TopValue(const json& value);
    void DeviceValue(const json& value);
    void RecordValue(const json& value);
    void OpenRecordFor(ObjectKind kind);
    void OpenContainer(bool object);
    void CloseProcess();
    void CloseRecord();

    std::vector<Place> m_places;
    std::string m_key;
    bool m_skipNext = false;
    bool m_rootDone = false;
    int m_skipDepth = 0;
    bool m_format = false, m_version = false, m_deviceSeen = false, m_processesSeen = false;
    std::set<std::string> m_deviceFields;
    DeviceSnapshot m_snapshot;
    std::set<uint32_t> m_processIds;
    std::size_t m_processIndex = 0;
    std::set<std::string> m_processKeys;
    ProcessObjects m_process;
    std::optional<ObjectKind> m_listKind;
    std::size_t m_recordIndex = 0;
    bool m_systemInfo = false;
    OpenRecord m_record;
};

std::string SnapshotReader::RecordWhere() const {
    if (m_systemInfo) {
        return "systemInformation";
    }
    if (!m_listKind) {
        return ProcessWhere() + ".record";
    }
    return ProcessWhere() + "." + std::string(InfoOf(*m_listKind).name) + "[" +
           std::to_string(m_recordIndex) + "]";
}

bool SnapshotReader::key(string_t& name) {
    if (m_skipDepth > 0) {
        return true;
    }
    m_key = std::move(name);
    switch (Here()) {
    case Place::Top:
        m_skipNext = m_key != "format" && m_key != "version" && m_key != "takenAt" &&
                     m_key != "device" && m_key != "systemInformation" && m_key != "processes";
        break;
    case Place::Device:
        m_skipNext = m_key != "name" && m_key != "cpuArchitecture" && m_key != "osMajor";
        break;
    case Place::Process:
        // Keys of no kind, and a kind given twice, are passed over.
        m_skipNext =
            m_key != "record" && (!IsKindName(m_key) || !m_processKeys.insert(m_key).second);
        break;
    case Place::Record: {
        OpenRecord& record = m_record;
        record.field = nullptr;
        if (record.next < record.fields.size() && record.fields[record.next].name == m_key) {
            record.field = &record.fields[record.next];
        } else {
            record.field = protocol::FindField(record.fields, m_key);
        }
        m_skipNext = record.field == nullptr; // fields of no declaration are passed over
        break;
    }
    default:
        break;
    }
    return true;
}

bool SnapshotReader::Value(const json& value) {
    if (m_skipDepth > 0) {
        return true;
    }
    if (m_skipNext) {
        m_skipNext = false;
        return true;
    }
    switch (Here()) {
    case Place::Root:
        throw SnapshotError("not a snapshot: the document is not a JSON object");
    case Place::Top:
        TopValue(value);
        break;
    case Place::Device:
        DeviceValue(value);
        break;
    case Place::Record:
        RecordValue(value);
        break;
    case Place::Processes:
        throw SnapshotError(ProcessWhere() + " is not an object");
    case Place::KindList:
        throw SnapshotError(RecordWhere() + " is not an object of fields");
    case Place::Process:
        if (m_key == "record") {
            throw SnapshotError(ProcessWhere() + ".record is not an object of fields");
        }
        throw SnapshotError(ProcessWhere() + ": \"" + m_key + "\" is not a list");
    case Place::Skipped:
        break;
    }
    return true;
}

void SnapshotReader::TopValue(const json& value) {
    if (m_key == "format") {
        if (!value.is_string() || value.get_ref<const std::string&>() != kSnapshotFormat) {
            throw SnapshotError("not a snapshot: \"format\" is not \"" +
                                std::string(kSnapshotFormat) + "\"");
        }
        m_format = true;
    } else if (m_key == "version") {
        if (!value.is_number_integer()) {
            throw SnapshotError("\"version\" is missing or not a number");
        }
        if (value != kSnapshotVersion) {
            throw SnapshotError("snapshot version " + value.dump() +
                                " is not supported (this program reads version " +
                                std::to_string(kSnapshotVersion) + ")");
        }
        m_version = true;
    } else if (m_key == "takenAt") {
        if (!value.is_string()) {
            throw SnapshotError("snapshot: \"takenAt\" is not a string");
        }
        m_snapshot.takenAtUtc = protocol::ValidUtf8(value.get_ref<const std::string&>());
    } else if (m_key == "systemInformation" && value.is_null()) {
        return;
    } else {
        throw SnapshotError("snapshot: \"" + m_key + "\" is not " +
                            (m_key == "processes" ? "a list" : "an object"));
    }
}

void SnapshotReader::DeviceValue(const json& value) {
    m_deviceFields.insert(m_key);
    if (m_key == "name") {
        if (!value.is_string()) {
            throw SnapshotError("device: \"name\" is not a string");
        }
        m_snapshot.deviceName = protocol::ValidUtf8(value.get_ref<const std::string&>());
        return;
    }
    if (!value.is_number_unsigned() || value.get<uint64_t>() > UINT16_MAX) {
        throw SnapshotError("device: \"" + m_key + "\" is not a number from 0 to 65535");
    }
    const auto number = static_cast<uint16_t>(value.get<uint64_t>());
    if (m_key == "osMajor") {
        m_snapshot.osMajor = number;
    } else if (number != 0 && number != 5) {
        throw SnapshotError("device: \"cpuArchitecture\" is neither 0 (x86) nor 5 (ARM)");
    } else {
        m_snapshot.cpuArchitecture = number;
    }
}

void SnapshotReader::RecordValue(const json& value) {
    OpenRecord& record = m_record;
    const protocol::FieldInfo& field = *record.field;
    try {
        PutField(value, field, record.bytes, "");
    } catch (const SnapshotError& refused) {
        throw SnapshotError(RecordWhere() + refused.what());
    }
    const auto index = static_cast<std::size_t>(&field - record.fields.data());
    record.seen[index] = true;
    record.next = index + 1;
}

void SnapshotReader::OpenRecordFor(ObjectKind kind) {
    m_record.fields = FieldsOf(kind, m_snapshot.cpuArchitecture);
    m_record.bytes.assign(RecordSizeOf(kind, m_snapshot.cpuArchitecture), 0);
    m_record.seen.assign(m_record.fields.size(), false);
    m_record.next = 0;
    m_places.push_back(Place::Record);
}

void SnapshotReader::OpenContainer(bool object) {
    if (m_skipDepth > 0 || m_skipNext) {
        m_skipNext = false;
        ++m_skipDepth;
        return;
    }
    switch (Here()) {
    case Place::Root:
        if (!object || m_rootDone) {
            throw SnapshotError("not a snapshot: the document is not a JSON object");
        }
        m_rootDone = true;
        m_places.push_back(Place::Top);
        break;
    case Place::Top:
        if (object && m_key == "device") {
            m_deviceSeen = true;
            m_places.push_back(Place::Device);
        } else if (object && m_key == "systemInformation") {
            m_systemInfo = true;
            m_record.fields = protocol::DeviceInfoLayout::kFields;
            m_record.bytes.assign(protocol::DeviceInfoLayout::kSize, 0);
            m_record.seen.assign(m_record.fields.size(), false);
            m_record.next = 0;
            m_places.push_back(Place::Record);
        } else if (!object && m_key == "processes") {
            if (!m_deviceSeen) {
                throw SnapshotError("snapshot: \"device\" does not come before \"processes\"");
            }
            m_processesSeen = true;
            m_places.push_back(Place::Processes);
        } else {
            TopValue(json(object ? "object" : "list"));
        }
        break;
    case Place::Processes:
        if (!object) {
            throw SnapshotError(ProcessWhere() + " is not an object");
        }
        if (m_processIndex >= kMaxRecordsPerList) {
            throw SnapshotError("snapshot: \"processes\" holds more than " +
                                std::to_string(kMaxRecordsPerList) + " records");
        }
        m_process = ProcessObjects{};
        m_processKeys.clear();
        m_places.push_back(Place::Process);
        break;
    case Place::Process:
        if (m_key == "record" && object) {
            m_listKind.reset();
            m_processKeys.insert("record");
            OpenRecordFor(ObjectKind::Processes);
        } else if (m_key == "record" || object) {
            Value(json(nullptr));
        } else {
            m_listKind.reset();
            for (const ObjectKind kind : kProcessObjectKinds) {
                if (InfoOf(kind).name == m_key) {
                    m_listKind = kind;
                }
            }
            if (!m_listKind) {
                ++m_skipDepth; // a list of no kind is passed over
                return;
            }
            m_recordIndex = 0;
            m_places.push_back(Place::KindList);
        }
        break;
    case Place::KindList:
        if (!object) {
            throw SnapshotError(RecordWhere() + " is not an object of fields");
        }
        if (m_recordIndex >= kMaxRecordsPerList) {
            throw SnapshotError(ProcessWhere() + ": \"" + std::string(InfoOf(*m_listKind).name) +
                                "\" holds more than " + std::to_string(kMaxRecordsPerList) +
                                " records");
        }
        OpenRecordFor(*m_listKind);
        break;
    case Place::Device:
        throw SnapshotError("device: \"" + m_key + "\" is not " +
                            (m_key == "name" ? "a string" : "a number from 0 to 65535"));
    case Place::Record:
        RecordValue(json(object ? "object" : "list"));
        break;
    case Place::Skipped:
        break;
    }
}

bool SnapshotReader::start_object(std::size_t) {
    OpenContainer(true);
    return true;
}

bool SnapshotReader::start_array(std::size_t) {
    OpenContainer(false);
    return true;
}

void SnapshotReader::CloseRecord() {
    for (std::size_t i = 0; i < m_record.fields.size(); ++i) {
        if (!m_record.seen[i]) {
            throw SnapshotError(RecordWhere() + ": field \"" +
                                std::string(m_record.fields[i].name) + "\" is missing");
        }
    }
    m_places.pop_back();
    if (m_systemInfo) {
        m_snapshot.systemInfo = std::move(m_record.bytes);
        m_systemInfo = false;
    } else if (!m_listKind) {
        m_process.process = std::move(m_record.bytes);
    } else {
        m_process.Of(*m_listKind).push_back(std::move(m_record.bytes));
        ++m_recordIndex;
    }
}

void SnapshotReader::CloseProcess() {
    if (m_process.process.empty()) {
        throw SnapshotError(ProcessWhere() + ": \"record\" is missing");
    }
    for (const ObjectKind kind : kProcessObjectKinds) {
        if (!m_processKeys.contains(std::string(InfoOf(kind).name))) {
            throw SnapshotError(ProcessWhere() + ": \"" + std::string(InfoOf(kind).name) +
                                "\" is missing");
        }
    }
    if (!m_processIds.insert(m_process.ProcessId()).second) {
        throw SnapshotError(ProcessWhere() + ": process id " +
                            std::to_string(m_process.ProcessId()) + " appears twice");
    }
    m_places.pop_back();
    m_snapshot.processes.push_back(std::move(m_process));
    ++m_processIndex;
}

bool SnapshotReader::end_object() {
    if (m_skipDepth > 0) {
        --m_skipDepth;
        return true;
    }
    switch (Here()) {
    case Place::Record:
        CloseRecord();
        break;
    case Place::Process:
        CloseProcess();
        break;
    case Place::Top:
        m_places.pop_back();
        break;
    case Place::Device:
        for (const char* name : {"name", "cpuArchitecture", "osMajor"}) {
            if (!m_deviceFields.contains(name)) {
                throw SnapshotError(std::string("device: \"") + name + "\" is missing");
            }
        }
        m_places.pop_back();
        break;
    default:
        break;
    }
    return true;
}

bool SnapshotReader::end_array() {
    if (m_skipDepth > 0) {
        --m_skipDepth;
        return true;
    }
    if (Here() == Place::KindList || Here() == Place::Processes) {
        m_places.pop_back();
    }
    return true;
}

// Finds the document's "version" alone, for a file whose records were refused
// before its version was read: another version says so rather than a field.
class VersionFinder final : public nlohmann::json_sax<json> {
public:
    std::optional<json> version;

    bool null() override { return Scalar(json(nullptr)); }
    bool boolean(bool value) override { return Scalar(json(value)); }
    bool number_integer(number_integer_t value) override { return Scalar(json(value)); }
    bool number_unsigned(number_unsigned_t value) override { return Scalar(json(value)); }
    bool number_float(number_float_t value, const string_t&) override {
        return Scalar(json(value));
    }
    bool string(string_t& value) override { return Scalar(json(value)); }
    bool binary(binary_t&) override { return Scalar(json(nullptr)); }
    bool key(string_t& name) override {
        m_versionNext = m_depth == 1 && name == "version";
        return true;
    }
    bool start_object(std::size_t) override { return Open(); }
    bool start_array(std::size_t) override { return Open(); }
    bool end_object() override { return --m_depth, true; }
    bool end_array() override { return --m_depth, true; }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return false;
    }

private:
    bool Scalar(json value) {
        if (m_versionNext) {
            version = std::move(value);
            return false;
        }
        return true;
    }
    bool Open() {
        m_versionNext = false;
        ++m_depth;
        return true;
    }
    int m_depth = 0;
    bool m_versionNext = false;
};

} // namespace

DeviceSnapshot ReadSnapshotJson(std::string_view text) {
    SnapshotReader reader;
    try {
        json::sax_parse(text, &reader);
    } catch (const SnapshotError&) {
        if (!reader.VersionSeen()) {
            VersionFinder finder;
            json::sax_parse(text, &finder);
            if (finder.version && *finder.version != kSnapshotVersion) {
                throw SnapshotError(finder.version->is_number_integer()
                                        ? "snapshot version " + finder.version->dump() +
                                              " is not supported (this program reads version " +
                                              std::to_string(kSnapshotVersion) + ")"
                                        : "\"version\" is missing or not a number");
            }
        }
        throw;
    }
    return reader.Take();
}

} // namespace kinglet::snapshots
