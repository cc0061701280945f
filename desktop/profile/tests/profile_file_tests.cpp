#include "kinglet/profile/profile_file.h"
#include "temp_folder.h"

#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kinglet::shell {
namespace {

namespace fs = std::filesystem;
using testing::ReadText;
using testing::TempFolder;
using testing::WriteText;

TEST(PrivateProfileFile, ReadsAndWritesValuesInPlace) {
    TempFolder folder;
    const auto path = folder.Path() / "kingletpc.ini";
    WriteText(path, "; written by hand\r\n"
                    "[common]\r\n"
                    "  update speed = 1000  \r\n"
                    "Garbage Line\r\n"
                    "\r\n"
                    "[Other]\r\n"
                    "Update Speed=5\r\n");
    PrivateProfileFile profile(path);
    EXPECT_EQ(profile.GetInteger("Common", "Update Speed", 0), 1000);
    EXPECT_EQ(profile.GetInteger("Common", "Missing", -7), -7);

    ASSERT_TRUE(profile.WriteInteger("Common", "Update Speed", -20));
    ASSERT_TRUE(profile.WriteString("Common", "Symbol Path", "/p/\u00e9t\u00e9\U0001F600"));
    ASSERT_TRUE(profile.WriteString("New", "Key", "v"));
    EXPECT_EQ(ReadText(path), "; written by hand\n"
                              "[common]\n"
                              "Update Speed=-20\n"
                              "Garbage Line\n"
                              "Symbol Path=/p/\xC3\xA9t\xC3\xA9\xF0\x9F\x98\x80\n"
                              "\n"
                              "[Other]\n"
                              "Update Speed=5\n"
                              "\n"
                              "[New]\n"
                              "Key=v\n");
    EXPECT_EQ(profile.GetString("COMMON", "symbol path", ""), "/p/\u00e9t\u00e9\U0001F600");
    EXPECT_EQ(profile.GetInteger("Other", "Update Speed", 0), 5);
}

TEST(PrivateProfileFile, IntegerTextIsReadLikeAProfileInteger) {
    struct Case {
        const char* text;
        int32_t expected;
    };
    const Case cases[] = {
        {"750", 750},
        {"-3", -3},
        {"12abc", 12},
        {"abc", 99},
        {"", 99},
        {"99999999999", 2147483647},
        {"-99999999999", -2147483647 - 1},
    };
    TempFolder folder;
    const auto path = folder.Path() / "p.ini";
    PrivateProfileFile profile(path);
    for (const Case& c : cases) {
        WriteText(path, std::string("[S]\nK=") + c.text + "\n");
        EXPECT_EQ(profile.GetInteger("S", "K", 99), c.expected) << c.text;
    }
}

TEST(PrivateProfileFile, StringsAreCutAndLineBreaksAreNotStored) {
    TempFolder folder;
    PrivateProfileFile profile(folder.Path() / "p.ini");
    ASSERT_TRUE(profile.WriteString("S", "Long", std::string(5000, 'x')));
    EXPECT_EQ(profile.GetString("S", "Long", "").size(), ProfileStore::kMaxStringLength);

    // A line break would let a value write further keys into the file.
    EXPECT_FALSE(profile.WriteString("S", "Injected", "a\nUpdate Speed=1"));
    EXPECT_FALSE(profile.WriteString("S", "Key=Bad", "v"));
    EXPECT_FALSE(profile.WriteString("S]", "Key", "v"));
    EXPECT_EQ(profile.GetString("S", "Injected", "none"), "none");
    EXPECT_EQ(profile.GetInteger("S", "Update Speed", 0), 0);
}

TEST(PrivateProfileFile, TextIsCutByCharactersAndMalformedUtf8IsReplaced) {
    TempFolder folder;
    const auto path = folder.Path() / "p.ini";
    PrivateProfileFile profile(path);
    // Two-byte characters: the cut counts characters, not bytes, and splits none.
    std::string accents;
    for (int i = 0; i < 5000; ++i)
        accents += "\u00e9";
    ASSERT_TRUE(profile.WriteString("S", "Accents", accents));
    EXPECT_EQ(profile.GetString("S", "Accents", ""),
              accents.substr(0, 2 * ProfileStore::kMaxStringLength));

    // A hand-edited file with a stray byte reads with U+FFFD in its place, and a
    // malformed value is stored the same way.
    WriteText(path, "[S]\nBad=a\xFF"
                    "b\n");
    EXPECT_EQ(profile.GetString("S", "Bad", ""), "a\uFFFDb");
    ASSERT_TRUE(profile.WriteString("S", "Bad", "c\xC3"));
    EXPECT_EQ(ReadText(path), "[S]\nBad=c\xEF\xBF\xBD\n");
}

TEST(ProfilePath, LivesBesideTheProgramWhenThatFolderIsWritable) {
    EXPECT_EQ(ProfilePathBeside("/opt/k/bin/kingletpc"), fs::path("/opt/k/bin/kingletpc.ini"));
    EXPECT_EQ(ProfilePathBeside("/opt/k.d/kingletpc.exe"), fs::path("/opt/k.d/kingletpc.ini"));

    TempFolder folder;
    EXPECT_TRUE(IsWritableFolder(folder.Path()));
    EXPECT_EQ(ChooseProfilePath(folder.Path() / "kingletpc", "/nonexistent/config"),
              folder.Path() / "kingletpc.ini");
}

TEST(ProfilePath, FallsBackToTheUserConfigurationFolder) {
    // /proc takes no new files, whoever runs the test.
    ASSERT_FALSE(IsWritableFolder("/proc"));
    TempFolder home;
    const fs::path config = home.Path() / "config" / "kinglet";
    const fs::path chosen = ChooseProfilePath("/proc/kingletpc", config);
    EXPECT_EQ(chosen, config / "kingletpc.ini");
    EXPECT_TRUE(fs::is_directory(config));

    PrivateProfileFile profile(chosen);
    ASSERT_TRUE(profile.WriteInteger("Common", "Update Speed", 1000));
    EXPECT_EQ(profile.GetInteger("Common", "Update Speed", 0), 1000);

    // The running test program has its profile beside it, named after it.
    EXPECT_EQ(RunningProgramProfilePath().filename(), "profile_tests.ini");

    // No configuration folder known: the path beside the program, as before.
    EXPECT_EQ(ChooseProfilePath("/proc/kingletpc", ""), fs::path("/proc/kingletpc.ini"));
}

// Limits the size of files this process may write, for the life of the object.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &m_saved);
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = m_saved;
        limited.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_saved{};
    void (*m_oldHandler)(int) = nullptr;
};

TEST(PrivateProfileFile, AFailedSaveLeavesThePreviousFileWhole) {
    TempFolder folder;
    const auto path = folder.Path() / "kingletpc.ini";
    PrivateProfileFile profile(path);
    ASSERT_TRUE(profile.WriteString("Common", "Symbol Path", "/before"));
    const std::string before = ReadText(path);
    {
        // The new text is larger than the file may grow: the write stops half way.
        FileSizeLimit limit(before.size() + 16);
        EXPECT_FALSE(profile.WriteString("Common", "Source Path", std::string(200, 's')));
    }
    EXPECT_EQ(ReadText(path), before);
    EXPECT_EQ(profile.GetString("Common", "Symbol Path", ""), "/before");
    size_t files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder.Path()))
        ++files;
    EXPECT_EQ(files, 1u) << "the temporary file was left behind";
}

// A save of many keys killed at any moment: the file on disk always holds
// every key of one save (all old or all new, never a mix), and no temporary
// file survives the kills (the next profile object removes what a killed
// process left).
TEST(PrivateProfileFile, KillsDuringSavesLeaveOneWholeSaveAndNoTemporary) {
    TempFolder folder;
    const auto path = folder.Path() / "kingletpc.ini";
    constexpr int kKeys = 40;
    const auto save = [&path](int round) {
        PrivateProfileFile profile(path);
        profile.BeginUpdate();
        for (int key = 0; key < kKeys; ++key)
            profile.WriteInteger("Common", "Key" + std::to_string(key), round);
        return profile.EndUpdate();
    };
    ASSERT_TRUE(save(0));
    for (int kill = 0; kill < 40; ++kill) {
        SCOPED_TRACE(kill);
        const pid_t saver = ::fork();
        if (saver == 0) {
            for (int round = 1;; ++round)
                save(round);
        }
        ::usleep(static_cast<useconds_t>(2000 + (kill * 7919) % 20000));
        ::kill(saver, SIGKILL);
        ::waitpid(saver, nullptr, 0);
        PrivateProfileFile profile(path);
        const int32_t first = profile.GetInteger("Common", "Key0", -1);
        EXPECT_GE(first, 0);
        for (int key = 1; key < kKeys; ++key)
            ASSERT_EQ(profile.GetInteger("Common", "Key" + std::to_string(key), -1), first)
                << "key " << key << " is of another save";
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder.Path()))
            names.push_back(entry.path().filename().string());
        EXPECT_EQ(names, std::vector<std::string>{"kingletpc.ini"});
    }
}

// Reads inside an update see its writes; the file changes only at its end.
TEST(PrivateProfileFile, AnUpdateWritesTheFileOnceAtItsEnd) {
    TempFolder folder;
    const auto path = folder.Path() / "kingletpc.ini";
    PrivateProfileFile profile(path);
    ASSERT_TRUE(profile.WriteString("Common", "A", "old"));
    const std::string before = ReadText(path);
    profile.BeginUpdate();
    EXPECT_TRUE(profile.WriteString("Common", "A", "new"));
    EXPECT_TRUE(profile.WriteInteger("Other", "B", 7));
    EXPECT_EQ(profile.GetString("Common", "A", ""), "new");
    EXPECT_EQ(profile.GetInteger("Other", "B", 0), 7);
    EXPECT_EQ(ReadText(path), before);
    EXPECT_TRUE(profile.EndUpdate());
    PrivateProfileFile reread(path);
    EXPECT_EQ(reread.GetString("Common", "A", ""), "new");
    EXPECT_EQ(reread.GetInteger("Other", "B", 0), 7);
}

} // namespace
} // namespace kinglet::shell
