// Device paths as the loader resolves them, over the host folder of the
// object store: case-insensitive components, both separators, and nothing
// that leaves the folder.
#include "kinglet/emulator/core/device_paths.h"
#include "kinglet/emulator/services/storage/object_store.h"

#include <fstream>
#include <gtest/gtest.h>

namespace kinglet::device {
namespace {

namespace fs = std::filesystem;

class DevicePaths : public ::testing::Test {
protected:
    DevicePaths() {
        char pattern[] = "/tmp/kinglet-paths-XXXXXX";
        root = mkdtemp(pattern);
        fs::create_directories(root / "Windows" / "Fonts");
        std::ofstream(root / "Windows" / "ToolHelp.dll") << "x";
        std::ofstream(root / "app.exe") << "x";
        // A file beside the store that a path must never reach.
        std::ofstream(root.parent_path() / (root.filename().string() + "-outside")) << "x";
    }
    ~DevicePaths() override {
        fs::remove_all(root);
        fs::remove(root.parent_path() / (root.filename().string() + "-outside"));
    }
    fs::path root;
};

TEST_F(DevicePaths, ResolveWithoutRegardToCaseAndRefuseEscapes) {
    struct Case {
        std::u16string path;
        const char* expected; // relative to the root, or null when refused
    } cases[] = {
        {u"\\windows\\toolhelp.dll", "Windows/ToolHelp.dll"},
        {u"/WINDOWS/TOOLHELP.DLL", "Windows/ToolHelp.dll"},
        {u"\\\\windows\\\\fonts", "Windows/Fonts"},
        {u"\\", "."},
        {u"\\app.exe", "app.exe"},
        {u"\\nosuch.exe", nullptr},
        {u"windows\\toolhelp.dll", nullptr}, // not absolute
        {u"\\windows\\..\\app.exe", nullptr},
        {u"\\..\\" + std::u16string(root.filename().u16string()) + u"-outside", nullptr},
        {u"\\.\\app.exe", nullptr},
    };
    const emulator::ObjectStore store(root, fs::path());
    // What the loader asks of the store: only plain paths reach it.
    auto resolve = [&store](std::u16string_view path) -> std::optional<fs::path> {
        if (!isPlainDevicePath(path))
            return std::nullopt;
        auto entry = store.find(path);
        if (!entry)
            return std::nullopt;
        return entry->hostPath;
    };
    for (const Case& c : cases) {
        const auto host = resolve(c.path);
        if (!c.expected) {
            EXPECT_FALSE(host.has_value()) << fs::path(c.path).string();
            continue;
        }
        ASSERT_TRUE(host.has_value()) << fs::path(c.path).string();
        EXPECT_EQ(fs::relative(*host, root).lexically_normal(),
                  fs::path(c.expected).lexically_normal());
    }
}

TEST(DevicePathParts, FolderNameAndJoin) {
    EXPECT_EQ(deviceFolderOf(u"\\windows\\app.exe"), u"\\windows");
    EXPECT_EQ(deviceFolderOf(u"\\app.exe"), u"\\");
    EXPECT_EQ(deviceFileNameOf(u"\\windows\\app.exe"), u"app.exe");
    EXPECT_EQ(joinDevicePath(u"\\", u"a.dll"), u"\\a.dll");
    EXPECT_EQ(joinDevicePath(u"\\windows", u"a.dll"), u"\\windows\\a.dll");
}

} // namespace
} // namespace kinglet::device
