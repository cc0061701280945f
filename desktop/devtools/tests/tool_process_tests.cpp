/*
 * Starts real shell scripts through StartDevTool and checks what they saw: their current folder,
 * their open descriptors, and what remains of them once they end. A started tool runs on its own,
 * so the tests poll for its output file and for ended children instead of waiting on a process.
 * StartDevTool returns nothing on success and a message for the user on failure.
 */
#include "kinglet/devtools/tool_process.h"
#include "temp_folder.h"

#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

namespace kinglet::devtools {
namespace {

namespace fs = std::filesystem;
using shell::testing::ReadText;
using shell::testing::TempFolder;
using shell::testing::WriteText;

// A script that writes what `body` prints into `out`.
fs::path WriteScript(const fs::path& path, const std::string& body, const fs::path& out) {
    // The output goes to a ".part" file that is renamed when complete, so WaitForFile cannot pick
    // up half of it. The braces make the redirection cover every command in `body`.
    WriteText(path, "#!/bin/sh\n{ " + body + "; } > '" + out.string() + ".part' && mv '" +
                        out.string() + ".part' '" + out.string() + "'\n");
    fs::permissions(path, fs::perms::owner_all);
    return path;
}

// The file's text once it exists (the tool runs on its own).
std::string WaitForFile(const fs::path& path) {
    // Waits at most 200 times 25 ms, which is 5 seconds. On a timeout the returned text then shows
    // up in the failed comparison.
    for (int i = 0; i < 200 && !fs::exists(path); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return fs::exists(path) ? ReadText(path) : "(no file)";
}

// Children of this process that ended and were not collected.
int Zombies() {
    int count = 0;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        std::ifstream stat(entry.path() / "stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        // The program name stands in parentheses and may itself contain spaces or ")", so the
        // fields are read after the last one: "12 (a) b) Z 7" gives state Z and parent 7. A
        // process that vanished since the listing leaves no text and is skipped.
        const size_t close = text.rfind(')');
        if (close == std::string::npos) {
            continue;
        }
        char state = 0;
        int parent = 0;
        if (std::sscanf(text.c_str() + close + 1, " %c %d", &state, &parent) == 2 &&
            parent == ::getpid() && state == 'Z') {
            ++count;
        }
    }
    return count;
}

TEST(ToolProcess, StartsTheProgramInItsFolderWithoutOurDescriptors) {
    TempFolder temp;
    const fs::path folder = temp.Path() / "work";
    fs::create_directory(folder);
    // A descriptor of ours that the tool must not inherit.
    const int ours = ::fcntl(::open("/dev/null", O_RDONLY), F_DUPFD, 57);
    // F_DUPFD gives the lowest free number from 57 up and leaves close-on-exec off, so exec alone
    // would pass it on. A high number is unlikely to be one that the script opens itself.
    ASSERT_GE(ours, 57);
    WriteScript(temp.Path() / "tool.sh", "pwd; ls /proc/self/fd", temp.Path() / "out");
    // The environment's own entry names its program with a backslash.
    const DevTool tool{folder.string(), "Tool", temp.Path().string() + "\\tool.sh"};
    EXPECT_EQ(StartDevTool(tool), std::nullopt);
    const std::string out = WaitForFile(temp.Path() / "out");
    ::close(ours);
    EXPECT_TRUE(out.starts_with(folder.string() + "\n")) << out;
    // The line breaks on both sides make this match a whole line of the listing, so 57 is not
    // found inside 157.
    EXPECT_EQ(out.find("\n" + std::to_string(ours) + "\n"), std::string::npos) << out;
    // The script's output can arrive before the script has ended and been collected, so this check
    // also gets up to 5 seconds.
    for (int i = 0; i < 200 && Zombies() != 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    EXPECT_EQ(Zombies(), 0);
}

TEST(ToolProcess, FolderThatIsEmptyOrAMacroMeansOurCurrentFolder) {
    TempFolder temp;
    EXPECT_EQ(ToolStartFolder({"", "T", "/x"}), std::nullopt);
    EXPECT_EQ(ToolStartFolder({"$(ProjDir)", "T", "/x"}), std::nullopt);
    EXPECT_EQ(ToolStartFolder({"/opt\\tools", "T", "/x"}), fs::path("/opt/tools"));
    WriteScript(temp.Path() / "tool.sh", "pwd", temp.Path() / "out");
    // Without a start folder the tool inherits the folder of this process, which pwd then prints.
    EXPECT_EQ(StartDevTool({"$(ProjDir)", "Tool", (temp.Path() / "tool.sh").string()}),
              std::nullopt);
    EXPECT_EQ(WaitForFile(temp.Path() / "out"), fs::current_path().string() + "\n");
}

TEST(ToolProcess, AToolThatCannotStartSaysWhy) {
    TempFolder temp;
    const fs::path missing = temp.Path() / "missing.exe";
    const auto noProgram = StartDevTool({"", "Missing Tool", missing.string()});
    ASSERT_TRUE(noProgram.has_value());
    EXPECT_EQ(*noProgram, "Cannot start \"Missing Tool\": the program \"" + missing.string() +
                              "\" does not exist.");

    WriteScript(temp.Path() / "tool.sh", "pwd", temp.Path() / "out");
    const auto noFolder =
        StartDevTool({(temp.Path() / "gone").string(), "Tool", (temp.Path() / "tool.sh").string()});
    ASSERT_TRUE(noFolder.has_value());
    // The program exists here, so the message has to name the folder as the cause.
    EXPECT_NE(noFolder->find("the folder \"" + (temp.Path() / "gone").string() + "\""),
              std::string::npos)
        << *noFolder;

    WriteText(temp.Path() / "plain.txt", "not a program");
    const auto notProgram = StartDevTool({"", "Text", (temp.Path() / "plain.txt").string()});
    ASSERT_TRUE(notProgram.has_value());
    // The file exists but is not executable, so the system's own reason has to reach the message.
    EXPECT_NE(notProgram->find("Permission denied"), std::string::npos) << *notProgram;
    // The missing folder stopped the start altogether; the script was not run in some other folder
    // instead.
    EXPECT_FALSE(fs::exists(temp.Path() / "out"));
}

} // namespace
} // namespace kinglet::devtools
