/*
 * Checks which platforms and tools are discovered, using small registries held in memory. A case
 * pairs registry rows with the text lines expected from them: RegistryOf turns the rows into a
 * PcRegistry, DiscoverDevTools reads it, and Render flattens the result, so that a single
 * comparison covers names, folders, commands and their order. EvcVersion and EvcTool build rows
 * that operator+ joins into longer cases. The test body makes a new registry for each case, so
 * cases cannot affect one another.
 */
#include "kinglet/devtools/dev_tool_discovery.h"
#include "registry_rows.h"

#include <gtest/gtest.h>

namespace kinglet::devtools {
namespace {

using enum RegistryRoot;
using testing::RegistryOf;
using testing::Row;

// Versions are subkeys of these bases. What lies below a version differs: eMbedded C++ has
// "evc\\Directories" with "Install Dirs", Platform Builder has "Directories" with "IDE Install
// Dir", and Visual Studio keeps "InstallDir" on the version key itself.
constexpr char kEvc[] = "Software\\Microsoft\\CEStudio";
constexpr char kVs[] = "Software\\Microsoft\\VisualStudio";
constexpr char kPb[] = "SOFTWARE\\Microsoft\\Platform Builder";

// One line per platform ("name version @ install folder"), then one per tool
// ("  title | folder | command").
std::vector<std::string> Render(const std::vector<DevToolPlatform>& platforms) {
    std::vector<std::string> lines;
    for (const auto& platform : platforms) {
        // The folder is printed exactly as found, so a trailing backslash as in "/opt/vs7\\" has
        // to appear in the expected lines too.
        lines.push_back(platform.name + " " + platform.version + " @ " + platform.installFolder);
        for (const auto& tool : platform.tools) {
            lines.push_back("  " + tool.title + " | " + tool.folder + " | " + tool.command);
        }
    }
    return lines;
}

// An eMbedded C++ version with its install folder and its tools key.
std::vector<Row> EvcVersion(const std::string& version, const std::string& folder) {
    const std::string base = std::string(kEvc) + "\\" + version;
    // The second row has no value name, so RegistryOf creates just the key. That empty key is
    // enough for the version to be listed, with the environment itself as its one tool.
    return {{CurrentUser, base + "\\evc\\Directories", "Install Dirs", folder},
            {CurrentUser, base + "\\evc\\Tools"}};
}

// Keeps the row order, left operand first. A bare braced list cannot be an operand of +, which is
// why the cases spell out std::vector<Row>{...} before adding to it.
std::vector<Row> operator+(std::vector<Row> a, const std::vector<Row>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Tool n of an eMbedded C++ version (empty texts leave that value out).
std::vector<Row> EvcTool(const std::string& version, int n, const std::string& folder,
                         const std::string& title, const std::string& command) {
    const std::string tools = std::string(kEvc) + "\\" + version + "\\evc\\Tools";
    const std::string number = std::to_string(n);
    std::vector<Row> rows;
    // Leaving out the folder has a stronger effect than leaving out the others: it ends the
    // version's tools at n, while a missing title or command drops only tool n.
    if (!folder.empty()) {
        rows.push_back({CurrentUser, tools, "InitialDirectory#" + number, folder});
    }
    if (!title.empty()) {
        rows.push_back({CurrentUser, tools, "MenuName#" + number, title});
    }
    if (!command.empty()) {
        rows.push_back({CurrentUser, tools, "PathName#" + number, command});
    }
    return rows;
}

struct DiscoveryCase {
    // Becomes the last part of the test's name, so it must be unique and made of characters that
    // gtest accepts there, such as letters and digits.
    const char* name;
    std::vector<Row> rows;
    std::vector<std::string> expected;
};

class Discovery : public ::testing::TestWithParam<DiscoveryCase> {};

TEST_P(Discovery, FindsThePlatformsAndToolsOfTheRegistry) {
    const PcRegistry registry = RegistryOf(GetParam().rows);
    EXPECT_EQ(Render(DiscoverDevTools(registry)), GetParam().expected);
}

// Must stay above kCases, which copies pieces of it while being built: within one file, such
// objects are initialised in the order of their definitions. An install folder of 259 characters
// is accepted and one of 260 is not.
const std::string kLong(260, 'x');

// The first tool of a platform is the environment itself: its command is the install folder plus
// the program file, with a backslash put between only if the folder lacks one, so "/opt/evc" gives
// "/opt/evc\\evc.exe" and "/opt/vs7\\" gives "/opt/vs7\\devenv.exe". Numbered tools follow from 0
// up to the first number without a string folder value; with folder 2 missing, tool 3 stays out
// although it is complete. In the last case 4.2 is added before 3.0 but listed after it, and the
// version name of 65 characters is not listed.
const std::vector<DiscoveryCase> kCases = {
    DiscoveryCase{
        "NothingInstalled", {{CurrentUser, "Software\\Microsoft\\Other", "InstallDir", "/x"}}, {}},
    DiscoveryCase{
        "VersionWithoutToolsKeyIsNotListed",
        // 4.0 has its install folder and tools, but no tools key.
        std::vector<Row>{{CurrentUser, std::string(kEvc) + "\\4.0\\evc\\Directories",
                          "Install Dirs", "/opt/evc4"},
                         {CurrentUser, std::string(kEvc) + "\\4.0\\evc\\Other"}} +
            EvcVersion("4.2", "/opt/evc42"),
        {"eMbedded C++ 4.2 @ /opt/evc42", "  eMbedded C++ 4.2 | /opt/evc42 | /opt/evc42\\evc.exe"}},
    DiscoveryCase{
        "InstallFolderOnlyUnderTheSecondRoot",
        // Visual Studio 7.1 keeps its install folder under the local machine
        // only; eMbedded C++ has no second root, so its 4.0 is not found there.
        {{CurrentUser, std::string(kVs) + "\\7.1\\External Tools", "ToolDir0", "/src"},
         {CurrentUser, std::string(kVs) + "\\7.1\\External Tools", "ToolTitle0", "Spy"},
         {CurrentUser, std::string(kVs) + "\\7.1\\External Tools", "ToolCmd0", "/bin/spy"},
         {LocalMachine, std::string(kVs) + "\\7.1", "InstallDir", "/opt/vs7\\"},
         {CurrentUser, std::string(kEvc) + "\\4.0\\evc\\Directories"},
         {CurrentUser, std::string(kEvc) + "\\4.0\\evc\\Tools"},
         {LocalMachine, std::string(kEvc) + "\\4.0\\evc\\Directories", "Install Dirs", "/opt/evc"}},
        {"Visual Studio 7.1 @ /opt/vs7\\",
         "  Visual Studio 7.1 | /opt/vs7\\ | /opt/vs7\\devenv.exe", "  Spy | /src | /bin/spy"}},
    DiscoveryCase{
        "ToolsStopAtTheFirstMissingFolderValue",
        EvcVersion("4.0", "/opt/evc") + EvcTool("4.0", 0, "/a", "Zero", "/bin/0") +
            EvcTool("4.0", 1, "$(WCEROOT)", "One", "/bin/1") +
            EvcTool("4.0", 2, "", "Two", "/bin/2") + EvcTool("4.0", 3, "/d", "Three", "/bin/3"),
        {"eMbedded C++ 4.0 @ /opt/evc", "  eMbedded C++ 4.0 | /opt/evc | /opt/evc\\evc.exe",
         "  Zero | /a | /bin/0", "  One | $(WCEROOT) | /bin/1"}},
    DiscoveryCase{"ToolWithoutTitleOrCommandIsSkipped",
                  EvcVersion("4.0", "/opt/evc") + EvcTool("4.0", 0, "/a", "", "/bin/0") +
                      EvcTool("4.0", 1, "/b", "One", "") + EvcTool("4.0", 2, "/c", "Two", "/bin/2"),
                  {"eMbedded C++ 4.0 @ /opt/evc",
                   "  eMbedded C++ 4.0 | /opt/evc | /opt/evc\\evc.exe", "  Two | /c | /bin/2"}},
    DiscoveryCase{
        "OneBackslashBeforeTheProgramFile",
        // Platform Builder with a trailing backslash, Visual C++ without one.
        {{LocalMachine, std::string(kPb) + "\\4.2\\Directories", "IDE Install Dir", "/opt/pb\\"},
         {LocalMachine, std::string(kPb) + "\\4.2\\Tools"},
         {CurrentUser, "Software\\Microsoft\\DevStudio\\6.0\\Directories", "Install Dirs",
          "/opt/msdev"},
         {CurrentUser, "Software\\Microsoft\\DevStudio\\6.0\\Tools"}},
        {"Platform Builder 4.2 @ /opt/pb\\",
         "  Platform Builder 4.2 | /opt/pb\\ | /opt/pb\\cepb\\bin\\cepb.exe",
         "Visuall C++ 6.0 @ /opt/msdev", "  Visuall C++ 6.0 | /opt/msdev | /opt/msdev\\MSDEV.EXE"}},
    DiscoveryCase{"OnlyStringValuesFittingTheBufferCount",
                  // A DWORD install folder and one of 259 characters fail; a
                  // DWORD folder value ends the tools.
                  std::vector<Row>{{CurrentUser, std::string(kEvc) + "\\3.0\\evc\\Directories",
                                    "Install Dirs", "", 7},
                                   {CurrentUser, std::string(kEvc) + "\\3.0\\evc\\Tools"}} +
                      EvcVersion("3.5", kLong.substr(0, 260)) +
                      EvcVersion("4.0", kLong.substr(0, 259)) +
                      EvcTool("4.0", 0, "/a", "Zero", "/bin/0") +
                      std::vector<Row>{{CurrentUser, std::string(kEvc) + "\\4.0\\evc\\Tools",
                                        "InitialDirectory#1", "", 1}} +
                      EvcTool("4.0", 2, "/c", "Two", "/bin/2"),
                  {"eMbedded C++ 4.0 @ " + kLong.substr(0, 259),
                   "  eMbedded C++ 4.0 | " + kLong.substr(0, 259) + " | " + kLong.substr(0, 259) +
                       "\\evc.exe",
                   "  Zero | /a | /bin/0"}},
    DiscoveryCase{"DescriptorsInTableOrderVersionsInRegistryOrder",
                  EvcVersion("4.2", "/e42") + EvcVersion("3.0", "/e3") +
                      std::vector<Row>{{LocalMachine, std::string(kPb) + "\\5.0\\Directories",
                                        "IDE Install Dir", "/pb5"},
                                       {LocalMachine, std::string(kPb) + "\\5.0\\Tools"}} +
                      EvcVersion(std::string(65, 'v'), "/long"),
                  {"Platform Builder 5.0 @ /pb5",
                   "  Platform Builder 5.0 | /pb5 | /pb5\\cepb\\bin\\cepb.exe",
                   "eMbedded C++ 3.0 @ /e3", "  eMbedded C++ 3.0 | /e3 | /e3\\evc.exe",
                   "eMbedded C++ 4.2 @ /e42", "  eMbedded C++ 4.2 | /e42 | /e42\\evc.exe"}},
};

// Without the lambda the cases would be numbered; with it a failure names its case, as in
// "Tables/Discovery.FindsThePlatformsAndToolsOfTheRegistry/NothingInstalled".
INSTANTIATE_TEST_SUITE_P(Tables, Discovery, ::testing::ValuesIn(kCases),
                         [](const auto& test) { return std::string(test.param.name); });

} // namespace
} // namespace kinglet::devtools
