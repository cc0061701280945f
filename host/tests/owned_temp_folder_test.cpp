/*
 * Exercises the temporary folder's lifetime against a real file system, with TMPDIR redirected so
 * that each test sees only its own entries. Ended owners are real child processes, because the
 * lock that marks a folder as live is dropped by the system when its process ends. The other tests
 * cover normal destruction, folders that a sweep must leave, and moves.
 */
#include "kinglet/host/owned_temp_folder.h"

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kinglet::host {
namespace {

namespace fs = std::filesystem;

// Points TMPDIR at a private folder for one test and restores it after.
class PrivateTemp : public ::testing::Test {
protected:
    // The private folder is made while TMPDIR still has its old value; only then is the variable
    // changed, and temp_directory_path() follows it from there on.
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "kinglet-host-test-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_folder = pattern;
        if (const char* old = std::getenv("TMPDIR"))
            m_old = old;
        ::setenv("TMPDIR", m_folder.c_str(), 1);
    }
    void TearDown() override {
        // An empty m_old means TMPDIR was unset or empty before, and it is left unset.
        if (m_old.empty())
            ::unsetenv("TMPDIR");
        else
            ::setenv("TMPDIR", m_old.c_str(), 1);
        fs::remove_all(m_folder);
    }
    size_t Entries() const {
        return static_cast<size_t>(std::distance(fs::directory_iterator(m_folder), {}));
    }
    // A child that makes a folder and then ends the given way, without
    // running any destructor; returns the folder it made.
    fs::path FolderOfEndedChild(int signal) {
        // The child's folder name is random, so it is sent back through this pipe.
        int pipeFds[2];
        EXPECT_EQ(::pipe(pipeFds), 0);
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(pipeFds[0]);
            // Allocated and never deleted, so the folder and its lock stay until the process
            // itself ends.
            auto* folder = new OwnedTempFolder("kinglet-test-");
            const std::string path = folder->Path().string();
            (void)!::write(pipeFds[1], path.data(), path.size());
            ::close(pipeFds[1]);
            if (signal) {
                // Keeps the SIGSEGV case from leaving a core file.
                const rlimit noCore{0, 0};
                ::setrlimit(RLIMIT_CORE, &noCore);
                ::raise(signal);
            }
            ::_exit(0);
        }
        ::close(pipeFds[1]);
        char buffer[4096];
        // Blocks until the child has written its path or closed its end. The parent's own write
        // end is closed first, as otherwise a child that died early would leave this read waiting
        // forever. The wait that follows ensures the child's lock is gone before the caller looks.
        const ssize_t got = ::read(pipeFds[0], buffer, sizeof buffer);
        ::close(pipeFds[0]);
        ::waitpid(child, nullptr, 0);
        return got > 0 ? fs::path(std::string(buffer, static_cast<size_t>(got))) : fs::path();
    }

    fs::path m_folder;
    std::string m_old;
};

TEST_F(PrivateTemp, FolderIsRemovedWithItsOwnerObject) {
    fs::path path;
    {
        OwnedTempFolder folder("kinglet-test-");
        path = folder.Path();
        EXPECT_EQ(path.parent_path(), m_folder);
        EXPECT_TRUE(fs::is_directory(path));
        std::ofstream(path / "file") << "bytes";
        fs::create_directory(path / "nested");
    }
    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(Entries(), 0u);
}

TEST_F(PrivateTemp, FoldersOfEndedOwnersAreRemovedAtTheNextStart) {
    // An owner that exits without its destructors, one that crashes, one killed.
    for (int signal : {0, SIGSEGV, SIGKILL}) {
        SCOPED_TRACE(signal);
        const fs::path left = FolderOfEndedChild(signal);
        ASSERT_TRUE(fs::is_directory(left));
        {
            OwnedTempFolder next("kinglet-test-");
            EXPECT_FALSE(fs::exists(left));
        }
        // The stale folder went when next was constructed, and next's own folder went with its
        // scope.
        EXPECT_EQ(Entries(), 0u);
    }
}

TEST_F(PrivateTemp, FoldersOfLiveOwnersAndForeignFoldersStay) {
    OwnedTempFolder live("kinglet-test-");
    fs::create_directory(m_folder / "kinglet-test-nolock");
    fs::create_directory(m_folder / "kinglet-test-empty");
    std::ofstream(m_folder / "kinglet-test-empty" / ".owner"); // being made: no id yet
    fs::create_directory(m_folder / "other-folder");
    // Each folder stays for a different reason: the live one's lock is held, and flock refuses a
    // second open of the file even within one process; one has no lock file to open; one has a
    // lock file of size 0; the last lacks the prefix.
    EXPECT_EQ(RemoveStaleTempFolders("kinglet-test-"), 0u);
    EXPECT_TRUE(fs::is_directory(live.Path()));
    EXPECT_TRUE(fs::is_directory(m_folder / "kinglet-test-nolock"));
    EXPECT_TRUE(fs::is_directory(m_folder / "kinglet-test-empty"));
    EXPECT_TRUE(fs::is_directory(m_folder / "other-folder"));
}

TEST_F(PrivateTemp, MovedFolderIsRemovedOnceByItsLastOwner) {
    fs::path path;
    {
        OwnedTempFolder first("kinglet-test-");
        path = first.Path();
        OwnedTempFolder second(std::move(first));
        // A moved-from object has no path and no lock, so its destructor does nothing. Otherwise
        // first or second would delete the folder that third now owns.
        EXPECT_TRUE(first.Empty());
        EXPECT_EQ(second.Path(), path);
        OwnedTempFolder third;
        third = std::move(second);
        EXPECT_TRUE(fs::is_directory(path));
    }
    EXPECT_FALSE(fs::exists(path));
}

} // namespace
} // namespace kinglet::host
