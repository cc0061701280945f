/*
 * Tests the registry at three levels: the hive in memory, its text form, and the store that keeps
 * it on disk. Text is loaded into a hive with a list of bad lines as the result, and saving turns
 * the hive back into text that must load again without errors. The store boots from the flushed
 * file in the state folder if that file is whole, and otherwise from the profile's file. A flush
 * writes to a temporary name beside the old save, so a failed flush leaves the old one in place.
 * Changes that were not flushed are lost at the next boot.
 */
#include "kinglet/emulator/services/registry/hive_text.h"
#include "kinglet/emulator/services/registry/registry_store.h"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kinglet::emulator {
namespace {

TEST(RegistryHive, KeysAndValuesRoundTripInCreationOrder) {
    RegistryHive hive;
    uint32_t key = 0;
    bool created = false;
    // Creates the missing parents Drivers and BuiltIn on the way, but returns one handle, for the
    // last key.
    ASSERT_EQ(hive.createKey(kHkeyLocalMachine, u"Drivers\\BuiltIn\\Serial", key, &created), 0u);
    EXPECT_TRUE(created);
    hive.setValue(key, u"Prefix", regtype::kString, registryStringData(u"COM"));
    hive.setValue(key, u"Index", regtype::kDword, registryDwordData(1));
    hive.setValue(key, u"Dll", regtype::kString, registryStringData(u"serial.dll"));
    hive.setValue(key, u"INDEX", regtype::kDword, registryDwordData(2)); // replaces, keeps place

    RegistryValue value;
    std::vector<std::u16string> names;
    // A non-zero result ends the list. The second write to Index must appear neither as a fourth
    // name nor under its new spelling.
    for (uint32_t i = 0; hive.enumValue(key, i, value) == 0; ++i)
        names.push_back(value.name);
    EXPECT_EQ(names, (std::vector<std::u16string>{u"Prefix", u"Index", u"Dll"}));
    // Key paths and value names are compared without regard to case, and 2 is the number from the
    // second write.
    EXPECT_EQ(hive.getDword(kHkeyLocalMachine, u"drivers\\builtin\\SERIAL", u"index"), 2u);

    RegistryKeyInfo info;
    ASSERT_EQ(hive.queryInfo(key, info), 0u);
    EXPECT_EQ(info.valueCount, 3u);
    // Names are counted in characters without a terminator, while data is counted in bytes:
    // "serial.dll" is 10 characters, plus the terminator 11, times 2 bytes gives 22.
    EXPECT_EQ(info.longestValueName, 6u);  // "Prefix"
    EXPECT_EQ(info.largestValueData, 22u); // "serial.dll" and terminator

    // Opening an existing key this way still gives a handle of its own, which has to be closed for
    // the count at the end to reach zero.
    uint32_t again = 0;
    EXPECT_EQ(hive.createKey(kHkeyLocalMachine, u"Drivers\\BuiltIn\\Serial", again, &created), 0u);
    EXPECT_FALSE(created);
    hive.closeKey(again);

    // Deleting a parent takes its subkeys along, even while a handle to one of them is open. That
    // handle stays in the table and answers kKeyDeleted until it is closed, so closing it still
    // succeeds once.
    ASSERT_EQ(hive.deleteKey(kHkeyLocalMachine, u"Drivers\\BuiltIn"), 0u);
    EXPECT_EQ(hive.queryValue(key, u"Dll", value), regerror::kKeyDeleted);
    EXPECT_EQ(hive.openKey(kHkeyLocalMachine, u"Drivers\\BuiltIn\\Serial", again),
              regerror::kFileNotFound);
    EXPECT_EQ(hive.closeKey(key), 0u);
    EXPECT_EQ(hive.closeKey(key), regerror::kInvalidHandle);
    // The failed openKey above must not leave a handle behind either.
    EXPECT_EQ(hive.openHandleCount(), 0u);
}

TEST(RegistryHive, EnumerationPastTheEndAndUnknownHandles) {
    RegistryHive hive;
    std::u16string name;
    // The root key exists even in a new hive, so the answer is the end of the list and not an
    // invalid handle.
    EXPECT_EQ(hive.enumKey(kHkeyCurrentUser, 0, name), regerror::kNoMoreItems);
    RegistryValue value;
    EXPECT_EQ(hive.enumValue(0x1234, 0, value), regerror::kInvalidHandle);
    EXPECT_EQ(hive.deleteValue(kHkeyLocalMachine, u"missing"), regerror::kFileNotFound);
}

// One value of each kind, together with the awkward spellings: @ for the unnamed value, a root key
// in lower case, a byte list that continues on an indented line after a backslash, and a key
// without values, which must survive a save as well.
constexpr const char* kEveryType =
    "[HKEY_LOCAL_MACHINE\\Platform]\r\n"
    "\"Name\" = \"Norvane Quillon Platform\"\r\n"
    "@ = \"unnamed\"\r\n"
    "[hkey_local_machine\\Ident]\r\n"
    "\"Count\" = dword:0000001a\r\n"
    "\"Blob\" = hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,15,\\\r\n"
    "  16,17,18\r\n"
    "\"Path\" = hex(2):25,00,00,00\r\n"
    "\"List\" = multi_sz:\"one\",\"two\"\r\n"
    "\"Link\" = hex(6):aa,bb\r\n"
    "[HKEY_CURRENT_USER\\Empty]\r\n";

TEST(RegistryText, KeepsEveryTypeAndSurvivesASaveAndLoad) {
    RegistryHive hive;
    // An empty list of errors means that no line was rejected.
    EXPECT_TRUE(loadRegistryText(hive, kEveryType).empty());
    EXPECT_EQ(hive.getString(kHkeyLocalMachine, u"Platform", u"Name"), u"Norvane Quillon Platform");
    EXPECT_EQ(hive.getString(kHkeyLocalMachine, u"Platform", u""), u"unnamed");
    // 0x1a is 26; the digits after dword: are hexadecimal even without a prefix.
    EXPECT_EQ(hive.getDword(kHkeyLocalMachine, u"Ident", u"Count"), 26u);

    uint32_t key = 0;
    ASSERT_EQ(hive.openKey(kHkeyLocalMachine, u"Ident", key), 0u);
    RegistryValue blob, path, list, link;
    hive.queryValue(key, u"Blob", blob);
    hive.queryValue(key, u"Path", path);
    hive.queryValue(key, u"List", list);
    hive.queryValue(key, u"Link", link);
    EXPECT_EQ(blob.type, regtype::kBinary);
    // 22 bytes stand before the line break (00 to 15 in hexadecimal) and 3 after it, so 25 shows
    // that the continuation line was joined on.
    EXPECT_EQ(blob.data.size(), 25u);
    EXPECT_EQ(blob.data.back(), 0x18);
    EXPECT_EQ(path.type, regtype::kExpandString);
    EXPECT_EQ(list.type, regtype::kMultiString);
    // That is 3 + 1 + 3 + 1 + 1 = 9 units of 2 bytes, the last one being the terminator of the
    // whole list.
    EXPECT_EQ(list.data.size(), 18u); // "one\0two\0\0" in UTF-16
    // The number inside hex(n) is kept as the type, and the bytes are stored untouched.
    EXPECT_EQ(link.type, 6u);
    EXPECT_EQ(link.data, (std::vector<uint8_t>{0xaa, 0xbb}));
    hive.closeKey(key);

    std::string saved = saveRegistryText(hive);
    // The byte list breaks after its 22nd byte, as the device's export does.
    EXPECT_NE(saved.find("13,14,15,\\\r\n16,17,18,\r\n"), std::string::npos) << saved;
    RegistryHive reloaded;
    EXPECT_TRUE(loadRegistryText(reloaded, saved).empty());
    for (uint32_t root : {kHkeyLocalMachine, kHkeyCurrentUser}) {
        auto before = hive.snapshot(root), after = reloaded.snapshot(root);
        // The sizes must match before the loop indexes both lists with the same number, so a
        // mismatch has to stop the test. The same holds for the values of each key below.
        ASSERT_EQ(before.size(), after.size());
        for (size_t i = 0; i < before.size(); ++i) {
            EXPECT_EQ(before[i].path, after[i].path);
            ASSERT_EQ(before[i].values.size(), after[i].values.size());
            for (size_t v = 0; v < before[i].values.size(); ++v) {
                EXPECT_EQ(before[i].values[v].name, after[i].values[v].name);
                EXPECT_EQ(before[i].values[v].type, after[i].values[v].type);
                EXPECT_EQ(before[i].values[v].data, after[i].values[v].data);
            }
        }
    }
}

// Bytes that are no UTF-8 character must not become one: an overlong line feed
// inside a key name would break the saved text's line structure.
TEST(RegistryText, MalformedUtf8InANameIsReplacedAndTheSaveReadsBack) {
    // A decoder that skipped the range checks would read C0 8A as 0x0A, a line feed, and E0 80 8A
    // as the same character. ED A0 80 would come out as 0xD800, half of a surrogate pair.
    const char* const texts[] = {
        "[HKEY_LOCAL_MACHINE\\A\xC0\x8A]\r\n",     // overlong line feed
        "[HKEY_LOCAL_MACHINE\\B\xE0\x80\x8A]\r\n", // the same in three bytes
        "[HKEY_LOCAL_MACHINE\\C\xED\xA0\x80]\r\n", // a surrogate
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        RegistryHive hive;
        loadRegistryText(hive, text);
        const std::string saved = saveRegistryText(hive);
        // A line feed accepted into the name would stand right before the closing bracket in the
        // saved text.
        EXPECT_EQ(saved.find("\n]"), std::string::npos) << saved;
        // Matches the last replacement character only, so the test does not fix how many of them
        // one bad sequence turns into.
        EXPECT_NE(saved.find("\xEF\xBF\xBD]"), std::string::npos) << saved; // U+FFFD
        RegistryHive reloaded;
        EXPECT_TRUE(loadRegistryText(reloaded, saved).empty());
        // Saving what was just loaded must give the same bytes, or a hive would drift a little
        // with each reboot.
        EXPECT_EQ(saveRegistryText(reloaded), saved);
    }
}

TEST(RegistryText, ReportsBadLinesAndLoadsTheRest) {
    struct Case {
        const char* line;
        const char* message;
    } cases[] = {
        {"\"A\" = dword:xyz", "bad dword number"},
        {"\"A\" = hex:1,zz", "bad byte in hex list"},
        {"\"A\" = hex(x):01", "bad hex(n) type"},
        {"\"A\" 5", "value without '='"},
        {"\"A = 5", "value name without closing quotation mark"},
        {"\"A\" = big:1", "unknown value type"},
        {"[HKEY_NOWHERE\\X]", "unknown root key"},
        {"garbage", "line is neither a section nor a value"},
    };
    for (const auto& c : cases) {
        RegistryHive hive;
        std::string text =
            std::string("[HKEY_USERS\\K]\n") + c.line + "\n[HKEY_USERS\\K]\n\"Ok\" = dword:1\n";
        auto errors = loadRegistryText(hive, text);
        // Exactly one error: a bad line must not make the lines after it fail as well.
        ASSERT_EQ(errors.size(), 1u) << c.line;
        EXPECT_EQ(errors[0].line, 2u) << c.line;
        EXPECT_EQ(errors[0].message, c.message) << c.line;
        EXPECT_EQ(hive.getDword(kHkeyUsers, u"K", u"Ok"), 1u) << c.line;
    }
}

// "profile" holds the registry the device ships with, and "state" is where a flush saves. The log
// is shared by the stores of one test, so a check for a message does not say which store wrote it.
class RegistryStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_root = std::filesystem::temp_directory_path() /
                 ("kinglet-registry-" + std::to_string(::getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(m_root);
        std::filesystem::create_directories(m_root / "profile");
        std::filesystem::create_directories(m_root / "state");
        // The temporary stream is closed at the end of the statement, so the file is complete
        // before a test boots from it.
        std::ofstream(m_root / "profile" / RegistryStore::kProfileFile)
            << "[HKEY_LOCAL_MACHINE\\Platform]\n\"Name\" = \"Generic\"\n";
    }
    void TearDown() override { std::filesystem::remove_all(m_root); }
    std::filesystem::path m_root;
    DeviceLog m_log;
};

TEST_F(RegistryStoreTest, RebootRestoresTheFlushedHiveAndDropsUnflushedChanges) {
    RegistryStore store(m_log);
    ASSERT_TRUE(store.boot(m_root / "profile", m_root / "state"));
    store.hive().setString(kHkeyLocalMachine, u"Platform", u"Name", u"Flushed");
    ASSERT_TRUE(store.flush());
    // Exists only in memory. Booting the same store object again stands for a reboot and replaces
    // the hive.
    store.hive().setString(kHkeyLocalMachine, u"Platform", u"Name", u"Not flushed");

    ASSERT_TRUE(store.boot(m_root / "profile", m_root / "state"));
    EXPECT_EQ(store.hive().getString(kHkeyLocalMachine, u"Platform", u"Name"), u"Flushed");
    EXPECT_TRUE(m_log.contains("registry: restored the flushed hive"));
}

TEST_F(RegistryStoreTest, FlushThatCannotWriteFailsAndKeepsTheOldSave) {
    RegistryStore store(m_log);
    ASSERT_TRUE(store.boot(m_root / "profile", m_root / "state"));
    // Leaves a good save in place for the failing flush to preserve.
    ASSERT_TRUE(store.flush());
    // A folder where the new file should go makes the write fail.
    std::filesystem::create_directory(m_root / "state" / "registry.hive.new");
    store.hive().setString(kHkeyLocalMachine, u"Platform", u"Name", u"Lost");
    EXPECT_FALSE(store.flush());
    EXPECT_TRUE(m_log.contains("registry: flush failed"));
    ASSERT_TRUE(store.boot(m_root / "profile", m_root / "state"));
    EXPECT_EQ(store.hive().getString(kHkeyLocalMachine, u"Platform", u"Name"), u"Generic");

    // With an empty state path there is nowhere to save, so a flush reports failure instead of
    // dropping the data silently.
    RegistryStore stateless(m_log);
    stateless.boot(m_root / "profile", {});
    EXPECT_FALSE(stateless.flush());
}

// A flushed hive that does not read back whole (empty, cut at any point, or
// with a line that cannot be read) is refused at boot with a message, and the
// device comes up with the profile's registry instead of an empty one.
TEST_F(RegistryStoreTest, DamagedFlushedHivesAreRefusedForTheProfilesRegistry) {
    RegistryStore store(m_log);
    ASSERT_TRUE(store.boot(m_root / "profile", m_root / "state"));
    store.hive().setString(kHkeyLocalMachine, u"Platform", u"Name", u"Flushed");
    store.hive().setString(kHkeyLocalMachine, u"Drivers\\Serial", u"Prefix", u"COM");
    ASSERT_TRUE(store.flush());
    const auto hive = m_root / "state" / RegistryStore::kFlushedFile;
    // Binary mode keeps the line endings exact, because the bytes are cut and written back below.
    std::ifstream in(hive, std::ios::binary);
    const std::string whole{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    in.close();
    // Keeps the cut points below apart from one another and the subtraction of 3 from wrapping
    // round.
    ASSERT_GT(whole.size(), 40u);
    struct Case {
        std::string name;
        std::string content;
        const char* logged;
    };
    std::vector<Case> cases = {{"empty", "", "is empty"}};
    // Even a file that lacks just its last three bytes must be recognised as cut short.
    for (size_t cut : {size_t{1}, whole.size() / 3, whole.size() / 2, whole.size() - 3})
        cases.push_back({"cut at " + std::to_string(cut), whole.substr(0, cut), "is cut short"});
    // The tail from the last semicolon of a good save is appended, so the file ends as a complete
    // one does. What gets it refused is the value line that cannot be read.
    cases.push_back(
        {"unreadable line",
         "[HKEY_LOCAL_MACHINE\\Platform]\r\n\"Name\" = what\r\n" + whole.substr(whole.rfind(";")),
         "does not read back whole"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(hive, std::ios::binary | std::ios::trunc) << c.content;
        // A fresh log for each case, so that a message from an earlier case or from the first
        // store cannot satisfy the checks.
        DeviceLog log;
        RegistryStore booted(log);
        // A refused save is not a failed boot: the call still succeeds, with the profile's values.
        ASSERT_TRUE(booted.boot(m_root / "profile", m_root / "state"));
        EXPECT_EQ(booted.hive().getString(kHkeyLocalMachine, u"Platform", u"Name"), u"Generic");
        EXPECT_TRUE(log.contains(c.logged));
        EXPECT_FALSE(log.contains("restored the flushed hive"));
    }
    // The same bytes put back are accepted again, which ties the refusals above to the damage
    // alone.
    std::ofstream(hive, std::ios::binary | std::ios::trunc) << whole;
    ASSERT_TRUE(store.boot(m_root / "profile", m_root / "state"));
    EXPECT_EQ(store.hive().getString(kHkeyLocalMachine, u"Platform", u"Name"), u"Flushed");
}

// A flush onto a full disk (a file size limit makes the write fail part way)
// or into a read-only folder fails, keeps the old save and leaves no
// temporary file behind.
TEST_F(RegistryStoreTest, FlushOntoAFullDiskOrAReadOnlyFolderFailsCleanly) {
    const auto state = m_root / "state";
    const auto temporary = state / (std::string(RegistryStore::kFlushedFile) + ".new");
    {
        // This store writes the good save and is gone before the fork.
        RegistryStore store(m_log);
        ASSERT_TRUE(store.boot(m_root / "profile", state));
        ASSERT_TRUE(store.flush());
    }
    // The size limit holds for a whole process and, once its hard value is lowered, an ordinary
    // process cannot raise it again. A child takes the limit so that the test program keeps its
    // own. Ignoring SIGXFSZ matters because that signal would otherwise kill the child; ignored,
    // the write returns an error that flush can report.
    const pid_t child = ::fork();
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit small{16, 16};
        ::setrlimit(RLIMIT_FSIZE, &small);
        DeviceLog log;
        RegistryStore store(log);
        store.boot(m_root / "profile", state);
        // The names repeat after 26 rounds (VA to VZ), but 100 characters in each value are far
        // more than the 16 bytes a file may hold.
        for (int i = 0; i < 200; ++i)
            store.hive().setString(kHkeyLocalMachine, u"Big",
                                   u"V" + std::u16string(1, u'A' + i % 26),
                                   std::u16string(100, u'x'));
        // The flush has to run before the log is searched, which the left-to-right order of &&
        // ensures. The child reports through its exit status, since a failed expectation in it
        // would not reach the parent, and _exit skips the cleanup that belongs to the parent.
        const bool failed = !store.flush() && log.contains("flush failed");
        ::_exit(failed && !std::filesystem::exists(temporary) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // WIFEXITED is false if a signal ended the child, so a crash does not pass for success.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "a flush onto a full disk must fail and leave no temporary file";
    // The first store booted while the state folder was still empty, so the restore message in the
    // shared log comes from this boot.
    RegistryStore after(m_log);
    ASSERT_TRUE(after.boot(m_root / "profile", state));
    EXPECT_TRUE(m_log.contains("restored the flushed hive")) << "the old save stays";

    if (::geteuid() != 0) { // permissions do not hold for root
        // Without write permission on the folder no file can be created or renamed in it.
        std::filesystem::permissions(state, std::filesystem::perms::owner_read |
                                                std::filesystem::perms::owner_exec);
        after.hive().setString(kHkeyLocalMachine, u"Platform", u"Name", u"Lost");
        // These checks do not stop the test on failure, so the permissions below are put back
        // either way. TearDown could not empty the folder without them.
        EXPECT_FALSE(after.flush());
        EXPECT_FALSE(std::filesystem::exists(temporary));
        std::filesystem::permissions(state, std::filesystem::perms::owner_all);
    }
}

} // namespace
} // namespace kinglet::emulator
