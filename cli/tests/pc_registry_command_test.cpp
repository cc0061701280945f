/*
 * Runs the pc-registry command through the program's own entry point and checks the registry file
 * it keeps under the user's configuration folder. The fixture points XDG_CONFIG_HOME at a private
 * folder, so the real configuration is not touched. A test writes input files there, runs import
 * or export, and compares the exit status, the two output texts and the stored file. Steps within
 * a test depend on their order, since each import builds on the store the previous one left.
 */
#include "cli_app.h"
#include "temp_folder.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <sstream>

namespace kinglet::cli {
namespace {

namespace fs = std::filesystem;
using shell::testing::ReadText;
using shell::testing::TempFolder;
using shell::testing::WriteText;

// Input in the older form, with a REGEDIT4 header and CRLF line ends; the store is expected in the
// version 5.00 form with plain LF.
constexpr char kTools[] = "REGEDIT4\r\n"
                          "[HKEY_CURRENT_USER\\Software\\Microsoft\\CEStudio\\4.0\\evc\\Tools]\r\n"
                          "\"MenuName#0\"=\"Zoom\"\r\n";

// kinglet run with the user's configuration folder in a private folder.
class PcRegistryCommand : public ::testing::Test {
protected:
    // Remembers the old value before replacing it. The optional stays empty when the variable was
    // not set, which keeps "unset" apart from "set to an empty string".
    void SetUp() override {
        if (const char* saved = std::getenv("XDG_CONFIG_HOME")) {
            m_saved = saved;
        }
        ::setenv("XDG_CONFIG_HOME", (m_folder.Path() / "config").c_str(), 1);
    }
    // The environment belongs to the whole process, so a leftover value would reach later tests. A
    // variable that was unset before is removed again, not set to empty.
    void TearDown() override {
        m_saved ? ::setenv("XDG_CONFIG_HOME", m_saved->c_str(), 1) : ::unsetenv("XDG_CONFIG_HOME");
    }

    // Replaces out and err on each call, so checks must come before the next run.
    int Run(const std::vector<std::string>& words) {
        std::ostringstream outStream, errStream;
        const int status = RunKinglet(words, outStream, errStream);
        out = outStream.str();
        err = errStream.str();
        return status;
    }
    fs::path File(const std::string& name) const { return m_folder.Path() / name; }
    // Where the command is expected to keep its file; the first import has to create it, as the
    // fixture does not.
    fs::path Store() const { return m_folder.Path() / "config/kinglet/pc-registry.reg"; }

    std::string out;
    std::string err;

private:
    // Constructed with the fixture and therefore ready when SetUp builds the variable's value from
    // its path.
    TempFolder m_folder;
    std::optional<std::string> m_saved;
};

TEST_F(PcRegistryCommand, ImportMergesIntoTheFileAndExportWritesItOut) {
    WriteText(File("tools.reg"), kTools);
    ASSERT_EQ(Run({"pc-registry", "import", File("tools.reg").string()}), 0) << err;
    EXPECT_NE(out.find(Store().string()), std::string::npos) << out;
    // Uses the short HKCU name and has no header line, yet must land in the same key as the first
    // import.
    WriteText(File("more.reg"), "[HKCU\\Software\\Microsoft\\CEStudio\\4.0\\evc\\Tools]\n"
                                "\"PathName#0\"=\"/bin/zoom\"\n");
    ASSERT_EQ(Run({"pc-registry", "import", File("more.reg").string()}), 0) << err;

    // Both values sit under a single key with its root name written out, which shows that the
    // second import merged instead of replacing.
    const std::string expected =
        "Windows Registry Editor Version 5.00\n\n"
        "[HKEY_CURRENT_USER\\Software\\Microsoft\\CEStudio\\4.0\\evc\\Tools]\n"
        "\"MenuName#0\"=\"Zoom\"\n"
        "\"PathName#0\"=\"/bin/zoom\"\n";
    EXPECT_EQ(ReadText(Store()), expected);
    ASSERT_EQ(Run({"pc-registry", "export"}), 0) << err;
    EXPECT_EQ(out, expected);
    ASSERT_EQ(Run({"pc-registry", "export", File("out.reg").string()}), 0) << err;
    EXPECT_EQ(ReadText(File("out.reg")), expected);
}

TEST_F(PcRegistryCommand, AFileWithLinesItCannotReadChangesNothing) {
    WriteText(File("tools.reg"), kTools);
    ASSERT_EQ(Run({"pc-registry", "import", File("tools.reg").string()}), 0) << err;
    const std::string before = ReadText(Store());
    // The first two lines are readable and only the third is not. Nothing of the file may be
    // stored, so the new key must not appear either.
    WriteText(File("bad.reg"), "[HKCU\\Software\\New]\n\"A\"=\"a\"\n\"B\"=word:1\n");
    EXPECT_EQ(Run({"pc-registry", "import", File("bad.reg").string()}), 1);
    EXPECT_NE(err.find(File("bad.reg").string() + ":3: "), std::string::npos) << err;
    EXPECT_EQ(ReadText(Store()), before);

    EXPECT_EQ(Run({"pc-registry", "import", File("missing.reg").string()}), 1);
    EXPECT_NE(err.find("missing.reg"), std::string::npos) << err;

    // A hand-damaged file is neither exported nor overwritten.
    WriteText(Store(), before + "garbage\n");
    EXPECT_EQ(Run({"pc-registry", "export"}), 1);
    EXPECT_NE(err.find("pc-registry.reg:"), std::string::npos) << err;
    // The input is good this time, but merging needs the existing store, and that cannot be read.
    // The damaged text must survive so that it can still be repaired by hand.
    EXPECT_EQ(Run({"pc-registry", "import", File("tools.reg").string()}), 1);
    EXPECT_EQ(ReadText(Store()), before + "garbage\n");
}

TEST_F(PcRegistryCommand, WrongWordsAreAUsageError) {
    // In turn: no action, an import without its file, an unknown action, and one argument too many
    // for export.
    for (const auto& words :
         std::vector<std::vector<std::string>>{{"pc-registry"},
                                               {"pc-registry", "import"},
                                               {"pc-registry", "list"},
                                               {"pc-registry", "export", "a", "b"}}) {
        // Wrong words give 2, while files that cannot be read or parsed give 1. The word count is
        // printed to tell which case failed.
        EXPECT_EQ(Run(words), 2) << words.size();
        EXPECT_NE(err.find("usage: kinglet pc-registry import FILE | export [FILE]"),
                  std::string::npos);
    }
    // Asked for through help, the usage text goes to standard output with status 0 instead of to
    // the error text.
    EXPECT_EQ(Run({"help", "pc-registry"}), 0);
    EXPECT_NE(out.find("kinglet pc-registry import FILE | export [FILE]"), std::string::npos);
}

} // namespace
} // namespace kinglet::cli
