// kinglet diff over snapshot files, without a device: the growth table with
// the leaking process first, and bad or missing files refused with a message
// and a failing status.
#include "cli_app.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sstream>
#include <unistd.h>

namespace kinglet::cli {
namespace {

namespace fs = std::filesystem;

const fs::path kFixtures = KINGLET_SNAPSHOT_FIXTURES;

struct Outcome {
    int status;
    std::string out;
    std::string err;
};

Outcome Kinglet(const std::vector<std::string>& words) {
    std::ostringstream out, err;
    const int status = RunKinglet(words, out, err);
    return {status, out.str(), err.str()};
}

TEST(KingletDiff, TheLeakingProcessIsTheFirstRow) {
    const Outcome run = Kinglet({"diff", (kFixtures / "leak-before.json").string(),
                                 (kFixtures / "leak-after.json").string(), "--format", "json"});
    ASSERT_EQ(run.status, 0) << run.err;
    const auto result = nlohmann::json::parse(run.out);
    const auto& first = result.at("growth").at(0);
    EXPECT_EQ(first.at("Process"), "explorer.exe");
    EXPECT_EQ(first.at("Heap Bytes"), "+40960");
    EXPECT_EQ(first.at("Heap Blocks"), "+40");
    EXPECT_EQ(first.at("Handles by Type"), "EVNT +2");
    EXPECT_EQ(first.at("Committed"), "+65536");

    const Outcome table = Kinglet({"diff", (kFixtures / "leak-before.json").string(),
                                   (kFixtures / "leak-after.json").string()});
    ASSERT_EQ(table.status, 0);
    EXPECT_NE(table.out.find("  changed 0x0E050030: Flags\n"), std::string::npos) << table.out;
}

TEST(KingletDiff, RefusesWhatIsNoSnapshotAndSaysWhy) {
    std::string pattern = (fs::temp_directory_path() / "kinglet-diff-XXXXXX").string();
    const fs::path folder = ::mkdtemp(pattern.data());
    std::ofstream(folder / "old.json") << R"({"format": "kinglet-snapshot", "version": 0})";
    const Outcome old =
        Kinglet({"diff", (folder / "old.json").string(), (kFixtures / "leak-after.json").string()});
    const Outcome missing = Kinglet(
        {"diff", (kFixtures / "leak-before.json").string(), (folder / "absent.json").string()});
    const Outcome usage = Kinglet({"diff", (kFixtures / "leak-before.json").string()});
    fs::remove_all(folder);

    EXPECT_EQ(old.status, 1);
    EXPECT_NE(old.err.find("old.json: snapshot version 0 is not supported"), std::string::npos)
        << old.err;
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("cannot read the snapshot"), std::string::npos) << missing.err;
    EXPECT_EQ(usage.status, 2);
    EXPECT_TRUE(old.out.empty() && missing.out.empty());
}

} // namespace
} // namespace kinglet::cli
