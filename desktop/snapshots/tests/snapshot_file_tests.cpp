// The snapshot file: a round trip keeps every cell of every list, and files
// that are not snapshots of this version, or hold a bad field, are refused
// with the place and the field.
#include "list_cells.h"
#include "snapshot_builder.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <kinglet/snapshots/snapshot_file.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

namespace kinglet::snapshots {
namespace {

namespace fs = std::filesystem;
using testing::EveryList;
using testing::SmallDevice;

class PrivateFolder {
public:
    PrivateFolder() {
        std::string pattern = (fs::temp_directory_path() / "kinglet-snapshot-XXXXXX").string();
        m_path = ::mkdtemp(pattern.data());
    }
    ~PrivateFolder() {
        std::error_code ignored;
        fs::remove_all(m_path, ignored);
    }
    const fs::path& Path() const { return m_path; }

private:
    fs::path m_path;
};

TEST(SnapshotFile, SavedAndLoadedShowsTheSameCellsInEveryList) {
    PrivateFolder folder;
    const auto original = std::make_shared<const DeviceSnapshot>(SmallDevice());
    std::string error;
    ASSERT_TRUE(SaveSnapshot(folder.Path() / "device.json", *original, error)) << error;
    const auto loaded = LoadSnapshot(folder.Path() / "device.json", error);
    ASSERT_TRUE(loaded) << error;
    EXPECT_EQ(loaded->takenAtUtc, original->takenAtUtc);
    EXPECT_EQ(loaded->deviceName, original->deviceName);

    const auto before = EveryList(original);
    const auto after = EveryList(std::make_shared<const DeviceSnapshot>(*loaded));
    EXPECT_EQ(testing::FirstDifference(before, after), "");
    // The lists are not empty: two processes, and their objects in every kind.
    EXPECT_EQ(before.at({0, 0}).size(), 2u);
    for (const auto& [kind, cells] : before) {
        EXPECT_FALSE(cells.empty()) << "kind " << kind.first << " of " << kind.second;
    }
}

TEST(SnapshotFile, AFailedSaveLeavesNoFileAndSays) {
    PrivateFolder folder;
    std::string error;
    EXPECT_FALSE(SaveSnapshot(folder.Path() / "missing" / "device.json", SmallDevice(), error));
    EXPECT_NE(error.find("cannot write"), std::string::npos);
    EXPECT_TRUE(fs::is_empty(folder.Path()));
}

// One change to a good document, and the words its refusal must contain.
struct BadFileCase {
    const char* name;
    void (*spoil)(nlohmann::json&);
    const char* message;
};

const BadFileCase kBadFiles[] = {
    {"format", [](nlohmann::json& d) { d["format"] = "something-else"; }, "not a snapshot"},
    {"future version", [](nlohmann::json& d) { d["version"] = 2; },
     "snapshot version 2 is not supported"},
    {"version as text", [](nlohmann::json& d) { d["version"] = "1"; }, "\"version\""},
    {"missing field", [](nlohmann::json& d) { d["processes"][1]["record"].erase("ProcessId"); },
     "processes[1].record: field \"ProcessId\" is missing"},
    {"byte out of range",
     [](nlohmann::json& d) { d["processes"][0]["record"]["SlotNumber"] = 256; },
     "processes[0].record: field \"SlotNumber\" is out of range"},
    {"negative unsigned",
     [](nlohmann::json& d) { d["processes"][0]["heaps"][0]["BlockSize"] = -1; },
     "processes[0].heaps[0]: field \"BlockSize\" is out of range"},
    {"number as text", [](nlohmann::json& d) { d["processes"][0]["threads"][1]["ThreadId"] = "7"; },
     "processes[0].threads[1]: field \"ThreadId\" is not a whole number"},
    {"text too long",
     [](nlohmann::json& d) {
         d["processes"][0]["windows"][0]["WindowText"] = std::string(257, 'x');
     },
     "field \"WindowText\" is longer than its 256 units"},
    {"bytes longer than the field",
     [](nlohmann::json& d) { d["processes"][0]["handles"][0]["TypeTag"] = "0000000000"; },
     "field \"TypeTag\" is not up to 4 bytes of hexadecimal"},
    {"half a byte", [](nlohmann::json& d) { d["processes"][0]["handles"][0]["TypeTag"] = "000"; },
     "field \"TypeTag\" is not up to 4 bytes of hexadecimal"},
    {"bytes not hexadecimal",
     [](nlohmann::json& d) { d["processes"][0]["handles"][0]["TypeTag"] = "0000zz00"; },
     "field \"TypeTag\" holds a character"},
    {"kind not a list", [](nlohmann::json& d) { d["processes"][0]["memory"] = 3; },
     "processes[0]: \"memory\" is not a list"},
    {"record not an object", [](nlohmann::json& d) { d["processes"][0]["modules"][0] = 3; },
     "processes[0].modules[0] is not an object"},
    {"processor", [](nlohmann::json& d) { d["device"]["cpuArchitecture"] = 3; },
     "\"cpuArchitecture\" is neither"},
    {"process twice", [](nlohmann::json& d) { d["processes"].push_back(d["processes"][0]); },
     "processes[2]: process id 8193 appears twice"},
};

class RefusedFile : public ::testing::TestWithParam<BadFileCase> {};

TEST_P(RefusedFile, NamesWhatIsWrong) {
    auto document = nlohmann::json::parse(SnapshotToJson(SmallDevice()));
    GetParam().spoil(document);
    try {
        SnapshotFromJson(document.dump());
        FAIL() << "accepted";
    } catch (const SnapshotError& refused) {
        EXPECT_NE(std::string(refused.what()).find(GetParam().message), std::string::npos)
            << refused.what();
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, RefusedFile, ::testing::ValuesIn(kBadFiles), [](const auto& param) {
    std::string name = param.param.name;
    std::replace(name.begin(), name.end(), ' ', '_');
    return name;
});

TEST(SnapshotFile, NoJsonAndNoFileAreRefusedWithTheFileName) {
    PrivateFolder folder;
    std::ofstream(folder.Path() / "torn.json") << R"({"format": "kinglet-snapshot", "vers)";
    std::string error;
    EXPECT_FALSE(LoadSnapshot(folder.Path() / "torn.json", error));
    EXPECT_NE(error.find("torn.json: not a snapshot: the file is not JSON"), std::string::npos)
        << error;
    EXPECT_FALSE(LoadSnapshot(folder.Path() / "absent.json", error));
    EXPECT_NE(error.find("cannot read the snapshot"), std::string::npos) << error;
}

} // namespace
} // namespace kinglet::snapshots
