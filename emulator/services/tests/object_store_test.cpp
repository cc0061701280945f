#include "kinglet/emulator/services/storage/object_store.h"
#include "kinglet/protocol/text.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

namespace kinglet::emulator {
namespace {
namespace fs = std::filesystem;

std::u16string nameOf(const ceapi::FindData& data) {
    return data.fileName;
}

class ObjectStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name keep runs that happen side by side in separate folders.
        m_root = fs::temp_directory_path() /
                 ("kinglet-store-" + std::to_string(::getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A run that was killed never reaches TearDown, and its process id can come round again.
        fs::remove_all(m_root);
        fs::create_directories(m_root / "ram" / "My Documents");
        fs::create_directories(m_root / "ram" / "Windows");
        fs::create_directories(m_root / "rom" / "windows" / "fonts");
        fs::create_directories(m_root / "outside");
        std::ofstream(m_root / "ram" / "My Documents" / "Note.TXT") << "hello";
        std::ofstream(m_root / "ram" / "Windows" / "deployed.dll") << "new";
        std::ofstream(m_root / "rom" / "windows" / "shell.exe") << "shell";
        // Same name as the deployed file but for case, and 12 bytes against 3, so the size alone
        // tells which copy a lookup returned.
        std::ofstream(m_root / "rom" / "windows" / "DEPLOYED.DLL") << "old rom copy";
        std::ofstream(m_root / "outside" / "secret") << "host";
        // The link sits inside the writable store but its target does not. Lookups through it must
        // fail and the root listing must leave it out.
        fs::create_directory_symlink(m_root / "outside", m_root / "ram" / "escape");
        m_store = std::make_unique<ObjectStore>(m_root / "ram", m_root / "rom");
        // The text is 12 bytes long, the size expected of coredll.dll later on.
        std::ofstream(m_root / "outside" / "coredll.image") << "core library";
        m_store->addRomFile(u"\\windows\\COREDLL.dll", m_root / "outside" / "coredll.image");
        // Neither "ram" nor "rom" has a Program Files folder, so both folders on this path exist
        // for the device only through this entry. An explicitly added file may live outside the
        // two roots.
        m_store->addRomFile(u"\\Program Files\\Tools\\tool.exe", m_root / "outside" / "secret");
        m_store->setDeviceNames([] { return std::vector<std::u16string>{u"COM1:", u"PWR1:"}; });
    }
    void TearDown() override { fs::remove_all(m_root); }

    // Keeps the order of the matches, so comparing with a list checks the order as well as the
    // names. The error number is dropped; tests that need it call search themselves.
    std::vector<std::u16string> names(std::u16string_view pattern, int mode) {
        std::vector<std::u16string> out;
        for (const auto& data : m_store->search(pattern, mode).matches)
            out.push_back(nameOf(data));
        return out;
    }

    fs::path m_root;
    std::unique_ptr<ObjectStore> m_store;
};

TEST_F(ObjectStoreTest, FindsNamesInAnyCaseWithTheStoresSpellingAndRomAttributes) {
    auto note = m_store->find(u"\\my documents\\note.txt");
    ASSERT_TRUE(note);
    EXPECT_EQ(note->devicePath, u"\\My Documents\\Note.TXT");
    EXPECT_FALSE(note->rom);
    EXPECT_EQ(note->data.sizeLow, 5u);
    EXPECT_EQ(note->data.attributes, ceapi::kFileAttributeArchive);
    EXPECT_GT(note->data.lastWriteTime.high, 0x01D00000u); // after the year 2015

    // Forward slashes separate path parts just as backslashes do.
    auto shell = m_store->find(u"/WINDOWS/Shell.exe");
    ASSERT_TRUE(shell);
    EXPECT_TRUE(shell->rom);
    EXPECT_EQ(shell->data.attributes, kFileAttributeInRom | ceapi::kFileAttributeReadOnly);

    // The deployed copy in the writable store hides the ROM file of that name.
    auto deployed = m_store->find(u"\\windows\\deployed.dll");
    ASSERT_TRUE(deployed);
    EXPECT_FALSE(deployed->rom);
    EXPECT_EQ(deployed->data.sizeLow, 3u);

    // The host file is called coredll.image; the lookup goes by the device path given to
    // addRomFile, in any case.
    auto core = m_store->find(u"\\Windows\\coredll.DLL");
    ASSERT_TRUE(core);
    EXPECT_TRUE(core->rom);
    EXPECT_EQ(core->data.sizeLow, 12u);
    EXPECT_TRUE(m_store->find(u"\\program files")->directory);
    fs::path host;
    // 5 is the Win32 code for access denied: a ROM file cannot be opened for writing in place.
    EXPECT_EQ(m_store->hostPathForWrite(u"\\windows\\coredll.dll", false, host), 5u);

    auto rootEntry = m_store->find(u"\\");
    ASSERT_TRUE(rootEntry);
    EXPECT_TRUE(rootEntry->directory);
}

TEST_F(ObjectStoreTest, SearchModes) {
    // The first case fixes three rules: "*.*" also matches a name without a dot (fonts), the
    // writable store's entries come before those of the ROM, and the hidden ROM copy of
    // deployed.dll is not listed a second time. The last two separate 18 (the folder exists but
    // nothing matches) from 3 (there is no such folder).
    struct Case {
        const char16_t* pattern;
        int mode;
        std::vector<std::u16string> expected;
        uint32_t error;
    } cases[] = {
        {u"\\windows\\*.*",
         ceapi::kFindNameMatch,
         {u"deployed.dll", u"COREDLL.dll", u"fonts", u"shell.exe"},
         0},
        {u"\\WINDOWS\\*.EXE", ceapi::kFindNameMatch, {u"shell.exe"}, 0},
        {u"\\windows\\*", ceapi::kFindDirectoriesOnly, {u"fonts"}, 0},
        {u"\\*", ceapi::kFindDirectoriesOnly, {u"My Documents", u"Windows", u"Program Files"}, 0},
        {u"\\program files\\tools\\*.exe", ceapi::kFindNameMatch, {u"tool.exe"}, 0},
        {u"\\*", ceapi::kFindDevices, {u"COM1:", u"PWR1:"}, 0},
        {u"\\PWR?:", ceapi::kFindDevices, {u"PWR1:"}, 0},
        {u"\\*.txt", ceapi::kFindNameMatch, {}, 18},
        {u"\\missing\\*", ceapi::kFindNameMatch, {}, 3},
    };
    for (const auto& c : cases) {
        auto result = m_store->search(c.pattern, c.mode);
        EXPECT_EQ(names(c.pattern, c.mode), c.expected) << protocol::Utf16ToUtf8(c.pattern);
        EXPECT_EQ(result.error, c.error) << protocol::Utf16ToUtf8(c.pattern);
    }
}

TEST_F(ObjectStoreTest, RefusesPathsThatLeaveTheStoreAndWritesToRom) {
    // In order: a relative climb, a path that goes down one folder and up two, a drive letter, a
    // file behind the link, and the link itself.
    for (const char16_t* path : {u"..\\outside\\secret", u"\\a\\..\\..\\outside", u"C:\\x",
                                 u"\\escape\\secret", u"\\escape"}) {
        EXPECT_FALSE(m_store->find(path)) << protocol::Utf16ToUtf8(path);
    }
    EXPECT_TRUE(names(u"\\*", ceapi::kFindNameMatch) ==
                (std::vector<std::u16string>{u"My Documents", u"Windows", u"Program Files"}));

    fs::path host;
    EXPECT_EQ(m_store->hostPathForWrite(u"\\windows\\shell.exe", false, host), 5u);
    EXPECT_EQ(m_store->removeFile(u"\\windows\\shell.exe"), 5u);
    // 3 means path not found: the parent folder must already exist in the store or the ROM, and is
    // not created on demand.
    EXPECT_EQ(m_store->hostPathForWrite(u"\\nowhere\\new.txt", false, host), 3u);
    // A new file in a ROM-only folder lands in its writable twin.
    ASSERT_EQ(m_store->hostPathForWrite(u"\\windows\\fonts\\tahoma.ttf", false, host), 0u);
    // The path was asked for as \windows, yet the answer uses the existing "Windows" folder. On a
    // host that tells case apart, a second folder would split the directory in two.
    EXPECT_EQ(host, m_root / "ram" / "Windows" / "fonts" / "tahoma.ttf");
    EXPECT_EQ(m_store->createDirectory(u"\\Temp"), 0u);
    // 183 means already exists; names that differ only in case are the same folder.
    EXPECT_EQ(m_store->createDirectory(u"\\temp"), 183u);
    EXPECT_EQ(m_store->removeFile(u"\\My Documents\\note.txt"), 0u);
    EXPECT_FALSE(m_store->find(u"\\My Documents\\Note.TXT"));
}

TEST_F(ObjectStoreTest, ObjectIdsAreStablePerPathAndResolveBack) {
    auto first = m_store->find(u"\\windows\\shell.exe")->data.objectId;
    EXPECT_EQ(m_store->find(u"\\WINDOWS\\SHELL.EXE")->data.objectId, first);
    EXPECT_NE(m_store->find(u"\\windows")->data.objectId, first);
    // Shifting right by 28 leaves the top four bits of the 32-bit id, which are 0xE for this ROM
    // file.
    EXPECT_EQ(first >> 28, 0xEu);
    EXPECT_EQ(m_store->pathForObjectId(first), u"\\windows\\shell.exe");
    // An id that was never handed out gives an empty result, not an empty path.
    EXPECT_FALSE(m_store->pathForObjectId(0x12345));
}

// A file a program keeps open from boot: what exists is kept as it is (RAM,
// ROM, folder), what is missing becomes an empty RAM file with its folders;
// every identifier resolves back to the store's spelling of the path.
TEST_F(ObjectStoreTest, OpenAlwaysKeepsWhatExistsAndMakesWhatIsMissing) {
    struct Case {
        std::u16string path;
        std::u16string resolved; // empty: refused
    };
    for (const Case& c : {
             Case{u"\\my documents\\NOTE.txt", u"\\My Documents\\Note.TXT"},
             Case{u"\\windows\\shell.exe", u"\\windows\\shell.exe"},
             Case{u"\\Windows", u"\\Windows"},
             Case{u"\\Windows\\hive.dat", u"\\Windows\\hive.dat"},
             Case{u"\\Temp\\Logs\\boot.log", u"\\Temp\\Logs\\boot.log"},
             Case{u"\\Temp\\..\\..\\escape.txt", u""},
             Case{u"\\escape\\secret", u""},
         }) {
        SCOPED_TRACE(protocol::Utf16ToUtf8(c.path));
        const uint32_t id = m_store->openAlways(c.path);
        if (c.resolved.empty()) {
            EXPECT_EQ(id, 0u);
            continue;
        }
        ASSERT_NE(id, 0u);
        EXPECT_EQ(m_store->pathForObjectId(id), c.resolved);
        EXPECT_EQ(m_store->openAlways(c.path), id) << "opened again, the same file";
    }
    std::ifstream note(m_root / "ram" / "My Documents" / "Note.TXT");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(note), {}), "hello") << "left as it was";
    const auto made = m_store->find(u"\\Temp\\Logs\\boot.log");
    ASSERT_TRUE(made);
    EXPECT_FALSE(made->directory);
    EXPECT_EQ(made->data.sizeLow, 0u);
    EXPECT_TRUE(m_store->find(u"\\Temp\\Logs")->directory);
}

} // namespace
} // namespace kinglet::emulator
