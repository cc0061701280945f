// kinglet stack over a scripted link and the real device images: the
// thread's owner from the thread list, its frames, one module record per
// frame, and the rows of the call stack window.

#include "cli_app.h"
#include "command_runner.h"
#include "device_commands.h"
#include "image_fixtures.h"
#include "kinglet/link/link_access.h"

#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>

namespace kinglet::cli {
namespace {

namespace fs = std::filesystem;
using symbols::testing::ImageFixtures;
using symbols::testing::TempFolder;

// 2024-01-02 03:04:05 UTC as a POSIX time and as a 64-bit file time.
constexpr time_t kStampSeconds = 1704164645;
// File times count 100-nanosecond steps from 1601, which is 11644473600 seconds before 1970:
// (1704164645 + 11644473600) * 10000000.
constexpr uint64_t kStampFileTime = 133486382450000000ull;

constexpr uint32_t kThread = 0x84002FD2;
constexpr uint32_t kOwner = 0x64001602;
constexpr uint32_t kCoreBase = 0x01E00000;

// Gives each test a private symbol folder with an image and its symbols, and helpers that queue
// the replies in the order the stack command asks for them.
class StackCommandTest : public testing::LinkCommandTest {
protected:
    void SetUp() override {
        for (const char* file : {"coredll.dll", "coredll.pdb"}) {
            fs::copy_file(fixtures.folder() / file, symbolFolder.path() / file);
            // Access and modification time, both on a whole second. The copies need a known time
            // because the scripted module records claim the same one, and a mismatch makes the
            // command refuse the image.
            const timespec times[2] = {{kStampSeconds, 0}, {kStampSeconds, 0}};
            ASSERT_EQ(::utimensat(AT_FDCWD, (symbolFolder.path() / file).c_str(), times, 0), 0);
        }
        // This override replaces the base fixture's set-up, which would not run without the call.
        LinkCommandTest::SetUp();
    }

    // Two processes; the thread belongs to the second.
    void ScriptThreadList() {
        // The command is given only a thread id, so it asks for the process list and then for each
        // process's threads until the owner turns up. The replies follow that order: the
        // processes, an empty thread list, then the list with the thread.
        for (uint32_t pid : {0x24001602u, kOwner}) {
            protocol::ProcessRecord process;
            process.ref().SetEntrySize(protocol::kProcessEntrySize);
            process.ref().SetProcessId(pid);
            device.Reply(process);
        }
        device.Reply(protocol::ProcessRecord());
        device.Reply(protocol::ThreadArmRecord()); // the first process's threads: none
        protocol::ThreadArmRecord thread;
        thread.ref().SetEntrySize(protocol::kThreadEntrySize);
        thread.ref().SetThreadId(kThread);
        thread.ref().SetOwnerProcessId(kOwner);
        device.Reply(thread);
        device.Reply(protocol::ThreadArmRecord());
    }

    // The process is the one the thread was running in at that frame, which may differ from the
    // thread's owner.
    void ScriptFrame(protocol::CallFrameRecord& frame, uint32_t address, uint32_t process) {
        frame.ref().SetReturnAddress(address);
        frame.ref().SetCurrentProcess(process);
    }

    // Queues a single module record with no end marker, since the command asks for one module per
    // frame.
    void ScriptModule(uint32_t base, uint32_t size, std::u16string_view name, uint64_t time,
                      uint32_t fileSize) {
        protocol::ModuleInfoRecord module;
        module.ref().SetBaseAddress(base);
        module.ref().SetImageSize(size);
        // The file information is nested in the module record, so this view writes straight into
        // the record's bytes at that offset.
        protocol::FileInfoRef file(module.bytes().data() + protocol::ModuleInfoLayout::File.offset);
        file.SetLastWriteTime(time);
        file.SetSizeLow(fileSize);
        module.ref().SetFileName(name);
        device.Reply(module);
    }

    std::string Row(const char* pattern, auto... values) {
        char text[512];
        std::snprintf(text, 512, pattern, values...);
        return text;
    }

    ImageFixtures fixtures{"ARM"};
    TempFolder symbolFolder;
};

TEST_F(StackCommandTest, PrintsEachFrameInTheFormOfWhatResolved) {
    const auto& core = fixtures.image("coredll.dll");
    const auto& wait = core.function("KernelTrapWait");
    // Two bytes past the start of the function's second line entry; the expected row shows this
    // distance as "+2" beside the line number.
    const uint32_t inWait = kCoreBase + wait.lines.at(1).rva + 2;
    const uint32_t inSleep = kCoreBase + core.function("Sleep").rva + 4;
    // Falls within the third module, 0x01C00000 to 0x01C10000, for which the symbol folder holds
    // no image.
    const uint32_t inDriver = 0x01C01234;
    const uint32_t fileSize = uint32_t(fs::file_size(symbolFolder.path() / "coredll.dll"));

    ScriptThreadList();
    // The stack reply starts with its frame count, so no end record follows the three frames.
    device.ReplyU32(3);
    protocol::CallFrameRecord frames[3];
    ScriptFrame(frames[0], inWait, kOwner);
    ScriptFrame(frames[1], inSleep, 0x44001AB2);
    ScriptFrame(frames[2], inDriver, kOwner);
    for (const auto& frame : frames)
        device.Reply(frame);
    ScriptModule(kCoreBase, core.sizeOfImage, u"coredll.dll", kStampFileTime, fileSize);
    // The same module again for the second frame: there is one record per frame, even when two
    // frames share a module.
    ScriptModule(kCoreBase, core.sizeOfImage, u"coredll.dll", kStampFileTime, fileSize);
    ScriptModule(0x01C00000, 0x10000, u"oemdrv.dll", 0, 0);

    ASSERT_EQ(Run({"stack", std::to_string(kThread), "--symbols", symbolFolder.path().string()}),
              kExitOk)
        << err;
    const std::string waitFile(wait.file);
    // Fragments to look for, not whole rows. Only the Sleep frame ran in a process other than the
    // owner, so it alone should carry the "In proc" part, and the driver frame is reduced to
    // module and address.
    const std::string expected[] = {
        Row("%s!KernelTrapWait()+2 (line %d) (coredll.dll!0x%08x)", waitFile.c_str(),
            int(wait.lines.at(1).line), inWait),
        Row("(line "), // the Sleep frame has a line too
        Row("(coredll.dll!0x%08x) (In proc 0x44001ab2)", inSleep),
        Row("oemdrv.dll!0x%08x()", inDriver),
    };
    for (const auto& text : expected)
        EXPECT_NE(out.find(text), std::string::npos) << text << "\nin\n" << out;
    EXPECT_EQ(device.Headers().at(0),
              (protocol::RequestHeader{protocol::CMD_LIST_PROCESSES, 0, 0}));
    // Index 1 is the thread request for the first process. These early requests carry no payload,
    // so the headers line up at 12 bytes each.
    EXPECT_EQ(device.Headers().at(2),
              (protocol::RequestHeader{protocol::CMD_LIST_THREADS, kOwner, 0}));
}

TEST_F(StackCommandTest, AnImageOfAnotherTimeIsRefusedWithValidationOn) {
    const auto& core = fixtures.image("coredll.dll");
    const uint32_t inSleep = kCoreBase + core.function("Sleep").rva + 4;
    ScriptThreadList();
    device.ReplyU32(1);
    protocol::CallFrameRecord frame;
    ScriptFrame(frame, inSleep, kOwner);
    device.Reply(frame);
    // Ten million steps of 100 nanoseconds make the device's file one second newer. Image size and
    // file size still match, so the time alone causes the refusal.
    ScriptModule(kCoreBase, core.sizeOfImage, u"coredll.dll", kStampFileTime + 10000000,
                 uint32_t(fs::file_size(symbolFolder.path() / "coredll.dll")));

    ASSERT_EQ(Run({"stack", std::to_string(kThread), "--symbols", symbolFolder.path().string()}),
              kExitOk)
        << err;
    // Refusing the image is not an error: the command still succeeds, and the row falls back to
    // module and address, as for a module without symbols.
    EXPECT_NE(out.find(Row("coredll.dll!0x%08x()", inSleep)), std::string::npos) << out;
}

TEST_F(StackCommandTest, AThreadTheDeviceDoesNotListIsNotFound) {
    // Both thread lists are read to their ends without a match, so no frames or modules need
    // scripting.
    ScriptThreadList();
    EXPECT_EQ(Run({"stack", "0x99"}), kExitNotFound);
    EXPECT_NE(err.find("no thread 0x99"), std::string::npos) << err;
}

} // namespace
} // namespace kinglet::cli
