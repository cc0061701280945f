/*
 * Checks the choice of state folder by changing the environment, and the creation and pruning of
 * instance files in a real temporary folder.
 */
#include "kinglet/host/user_folders.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kinglet::host {
namespace {

namespace fs = std::filesystem;

TEST(UserFolders, StateFolderFollowsXdgStateHomeThenHome) {
    // Copied into strings because the setenv and unsetenv calls below can invalidate the pointers
    // getenv returned.
    const std::string oldState = std::getenv("XDG_STATE_HOME") ? std::getenv("XDG_STATE_HOME") : "";
    const std::string oldHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    ::setenv("XDG_STATE_HOME", "/x/state", 1);
    // The path need not exist, as the function only composes it.
    EXPECT_EQ(UserStateFolder(), fs::path("/x/state/kinglet"));
    ::unsetenv("XDG_STATE_HOME");
    ::setenv("HOME", "/x/home", 1);
    EXPECT_EQ(UserStateFolder(), fs::path("/x/home/.local/state/kinglet"));
    ::unsetenv("HOME");
    EXPECT_TRUE(UserStateFolder().empty());
    // A variable that was unset or empty before is left unset.
    if (!oldState.empty())
        ::setenv("XDG_STATE_HOME", oldState.c_str(), 1);
    if (!oldHome.empty())
        ::setenv("HOME", oldHome.c_str(), 1);
}

TEST(UserFolders, InstanceFilesAreDistinctPrivateAndPruned) {
    std::string pattern = (fs::temp_directory_path() / "kinglet-host-test-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    // Not made here, so the first CreateInstanceFile call has to create it.
    const fs::path folder = fs::path(pattern) / "logs";
    std::vector<fs::path> made;
    // With keep 3, the first three calls remove nothing. The fourth finds three files and removes
    // made[0], the fifth removes made[1], and made[2] to made[4] remain. The write times run from
    // 10 hours ago for the first file to 6 for the last.
    for (int i = 0; i < 5; ++i) {
        fs::path path;
        const int fd = CreateInstanceFile(folder, "emulator-x", ".log", 3, &path);
        ASSERT_GE(fd, 0);
        ::close(fd);
        struct stat info {};
        ASSERT_EQ(::stat(path.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u);
        EXPECT_EQ(path.extension(), ".log");
        // Ages apart, so that the oldest are known.
        fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::hours(10 - i));
        made.push_back(path);
    }
    std::ofstream(folder / "other.log") << "kept";
    size_t left = 0;
    for (const auto& entry : fs::directory_iterator(folder))
        left += entry.path().filename().string().starts_with("emulator-x-");
    EXPECT_EQ(left, 3u);
    EXPECT_FALSE(fs::exists(made[0]));
    EXPECT_FALSE(fs::exists(made[1]));
    EXPECT_TRUE(fs::exists(made[4]));
    EXPECT_TRUE(fs::exists(folder / "other.log"));
    fs::remove_all(pattern);
}

} // namespace
} // namespace kinglet::host
