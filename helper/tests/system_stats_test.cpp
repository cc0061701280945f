// "ReportSystemStats" writes its report to the debug output: the banners and
// one line per process and four per thread, with the values the kernel holds.
#include "helper_device.h"
#include "kinglet/emulator/kernel/kernel_layout.h"

#include <ceapi/ceapi.h>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace kinglet::helper::testing {
namespace {

namespace kl = emulator::kernel_layout;

// The device log keeps each piece of debug output without its line ends.
std::string Trimmed(std::string text) {
    // Only CR and LF go, from both ends; spaces stay, so padding inside a report line still counts
    // in a comparison. The empty check comes first because front() and back() need at least one
    // character, and a text of line ends alone becomes empty.
    while (!text.empty() && (text.front() == '\r' || text.front() == '\n'))
        text.erase(0, 1);
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n'))
        text.pop_back();
    return text;
}

// Builds an expected line with the report's own printf format, then trims it as the log does, so
// the formats below can keep their "\r\n". snprintf cuts the text at 511 characters plus the
// terminator.
std::string Line(const char* format, auto... args) {
    char line[512];
    std::snprintf(line, sizeof line, format, args...);
    return Trimmed(line);
}

// The debug lines recorded since `from`, each without the log's prefix.
std::vector<std::string> DebugLines(HelperDevice& device, size_t from) {
    std::vector<std::string> texts;
    const auto lines = device.services().log().lines();
    for (size_t i = from; i < lines.size(); ++i) {
        // The marker is 7 characters long, hence at + 7. Lines without it are skipped, so an index
        // into the result is not an index into the log.
        const auto at = lines[i].find("debug: ");
        if (at != std::string::npos)
            texts.push_back(lines[i].substr(at + 7));
    }
    return texts;
}

TEST(SystemStats, ReportMatchesTheKernelLineForLine) {
    HelperDevice device("generic-arm-4", u"explorer.exe");
    using Report = void (*)();
    // The export is looked up by name in the helper module and called with no arguments and no
    // result; its output is read back from the device log.
    auto report =
        reinterpret_cast<Report>(GetProcAddressW(device.helperModule(), u"ReportSystemStats"));
    ASSERT_NE(report, nullptr);

    // The expected report, from the kernel's objects as the emulator keeps
    // them (times are left out: the clock runs).
    const std::string stars = "***************************";
    std::vector<std::string> expected;
    std::vector<uint32_t> threads;
    expected.push_back(
        Trimmed("\r\n" + stars + "Start to report all process stats" + stars + "\r\n"));
    {
        auto& kernel = device.kernel();
        // Held for this block only, so the mutex is free again before report() runs.
        std::lock_guard lock(kernel.mutex());
        for (uint32_t process : kernel.processes()) {
            // The name is narrowed character by character for %32s below, which keeps it intact
            // only while it is plain ASCII. Shorter names are padded on the left to 32 columns.
            const std::u16string name =
                kernel.readText(kernel.read32(process + kl::process::kName));
            // A process without a main thread has 0 here and is expected to show thread id 0.
            const uint32_t main = kernel.read32(process + kl::process::kMainThread);
            const auto own = kernel.threadsOf(process);
            expected.push_back(Line(
                ">>Name=%32s, PID=0x%08X, VMBase=0x%08X, ThrdCnt=%d, SlotNum=%d, "
                "MainThrdID=0x%08X\r\n",
                std::string(name.begin(), name.end()).c_str(), kernel.processId(process),
                kernel.slotBase(process), static_cast<int>(own.size()),
                static_cast<int>(kernel.tableIndex(process)), main ? kernel.threadId(main) : 0));
            // Threads are collected process by process, and the thread part of the report is
            // checked in this same order.
            threads.insert(threads.end(), own.begin(), own.end());
        }
    }
    expected.push_back(Trimmed(stars + "End of reporting all process stats" + stars + "\r\n"));
    expected.push_back(
        Trimmed("\r\n" + stars + "Start to report all thread stats" + stars + "\r\n"));

    // Taken just before the call, so that debug output logged during device start is not counted
    // as part of the report.
    const size_t before = device.services().log().lines().size();
    report();
    const auto lines = DebugLines(device, before);
    // Stops the test before the loop below could index past the end of a short report.
    ASSERT_GE(lines.size(), expected.size() - 0);
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(lines[i], expected[i]) << "line " << i;

    // Five lines per thread; the register lines show R5 and Sp without padding.
    ASSERT_EQ(lines.size(), expected.size() + 5 * threads.size() + 1);
    size_t at = expected.size();
    for (uint32_t thread : threads) {
        const uint32_t id = device.Read32(thread + kl::thread::kId);
        // The saved context is read as 17 consecutive words: R0 to R12 at their own index, then Sp
        // at 13, Lr at 14, Pc at 15 and Psr at 16.
        uint32_t c[17];
        for (int r = 0; r < 17; ++r)
            c[r] = device.Read32(thread + kl::thread::kContext + 4 * r);
        EXPECT_EQ(lines[at], Line("==BEGIN of Thread: 0x%08X......\r\n", id));
        // rfind with position 0 matches only at the start of the line, so this is a prefix test.
        // The rest of the line is not compared, apart from the module label looked for next.
        EXPECT_EQ(lines[at + 1].rfind(Line("==ThrdID=0x%08X, Owner Proc=0x", id), 0), 0u)
            << lines[at + 1];
        EXPECT_NE(lines[at + 1].find(", In Mod="), std::string::npos);
        EXPECT_EQ(lines[at + 2], Line("==Psr=0x%08X, R0=0x%08X, R1=0x%08X, R2=0x%08X, R3=0x%08X, "
                                      "R4=0x%08X, R5=0x%x, R6=0x%08X\r\n",
                                      c[16], c[0], c[1], c[2], c[3], c[4], c[5], c[6]));
        EXPECT_EQ(lines[at + 3], Line("==R7=0x%08X, R8=0x%08X, R9=0x%08X, R10=0x%08X, R11=0x%08X, "
                                      "R12=0x%08X, Sp=0x%x, Lr=0x%08X, Pc=0x%08X\r\n",
                                      c[7], c[8], c[9], c[10], c[11], c[12], c[13], c[14], c[15]));
        EXPECT_EQ(lines[at + 4], Line("==  END of Thread: 0x%08X......\r\n", id));
        at += 5;
    }
    EXPECT_EQ(lines.back(), Trimmed(stars + "END of reporting all thread stats" + stars + "\r\n"));
}

} // namespace
} // namespace kinglet::helper::testing
