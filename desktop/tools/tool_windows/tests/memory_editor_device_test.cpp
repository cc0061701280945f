// "Edit Memory" over a real region of a real process: the emulated Quillon
// device (started through the Platform Manager, the agent deployed) gives a
// committed block of explorer.exe; the window shows it, and its rows are the
// lines `kinglet read-memory` prints for the same block of a device booted
// from the same profile. A screenshot of the window is kept.
#include "cli_session.h"
#include "headless_list.h"
#include "hex_edit_control.h"
#include "kinglet/lists/memory_kind.h"
#include "kinglet/lists/process_kind.h"
#include "kinglet/platman/built_in_devices.h"
#include "kinglet/protocol/memory_records.h"
#include "kinglet/protocol/process_record.h"
#include "kinglet/tools/hex_rows.h"
#include "link_environment.h"
#include "memory_editor_window.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/image.h>
#include <wx/utils.h>

namespace kinglet::tools {
namespace {

namespace fs = std::filesystem;
namespace wire = kinglet::protocol;

struct Block {
    uint32_t processId = 0;
    uint32_t start = 0;
    uint32_t size = 0;
};

bool Readable(uint32_t protect) {
    // The low byte holds the access mode and the bits above it are modifiers such as guard or
    // no-cache, so 0x204 is judged as 0x04, read-write. Modes outside the four listed, such as no
    // access, count as not readable.
    const uint32_t access = protect & 0xFF;
    return access == wire::kPageReadOnly || access == wire::kPageReadWrite ||
           access == wire::kPageExecuteRead || access == wire::kPageExecuteReadWrite;
}

// explorer.exe's first readable committed sub-block of at most 64 KB.
std::optional<Block> ExplorerBlock(cli::LinkEnvironment& environment) {
    lists::CProcessKind processes(environment);
    cli::HeadlessList processRows;
    processes.Attach(&processRows);
    Block block;
    // The scan does not stop at a match, so with several explorer.exe processes the last one
    // listed is taken. An id of 0 afterwards means none was found.
    for (int row = 0; row < processRows.RowCount(); ++row) {
        const wire::ProcessView process(processes.RecordOfRow(row));
        if (process.ExeFile() == u"explorer.exe") {
            block.processId = process.ProcessId();
        }
    }
    if (block.processId == 0) {
        return std::nullopt;
    }
    // The process is selected before the memory list is attached, so that the list is filled for
    // explorer.exe.
    environment.SelectProcess(block.processId);
    lists::CMemoryKind memory(environment);
    cli::HeadlessList memoryRows;
    memory.Attach(&memoryRows);
    for (int row = 0; row < memoryRows.RowCount(); ++row) {
        const wire::MemoryView record(memory.RecordOfRow(row));
        // The list mixes block records with other kinds, and BlockOf is applied to block records
        // alone.
        if (!wire::IsBlockRecord(record)) {
            continue;
        }
        const wire::RegionBlockView part = wire::BlockOf(record);
        if (part.BlockType() != wire::kMemFree && part.BlockType() != wire::kMemReserved &&
            Readable(part.Protect()) && part.BlockSize() <= 0x10000) {
            // Clears bit 0 and leaves the rest of the base alone: 0x2A0001 becomes 0x2A0000.
            block.start = part.BlockBase() & ~1u;
            block.size = part.BlockSize();
            return block;
        }
    }
    return std::nullopt;
}

// Runs a shell command and collects its standard output. A command that cannot be started gives an
// empty string and the exit status is dropped, so a failure shows up as a text that does not
// match.
std::string Output(const std::string& command) {
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return out;
    }
    char buffer[4096];
    // fread returns 0 at the end of the output, which ends the loop; a short last chunk is
    // appended by its real length.
    while (const size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) {
        out.append(buffer, n);
    }
    ::pclose(pipe);
    return out;
}

// Runs each test with its own configuration, state and temporary folders, set through environment
// variables that the kinglet program started by the test inherits. TearDown stops the device while
// the variables still point at those folders, then restores them, and removes the folder last.
class MemoryEditorOnDevice : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "kinglet-memory-editor-XXXXXX").string();
        // mkdtemp replaces the X's in place, so it needs the string's writable buffer.
        m_folder = ::mkdtemp(pattern.data());
        fs::create_directories(m_folder / "config" / "kinglet");
        fs::create_directories(m_folder / "tmp");
        std::ofstream(m_folder / "config" / "kinglet" / "devices.json") << R"({"devices": [
            {"name": "Quillon", "emulator": {"profile": "quillon-arm-5"}}]})";
        Keep("XDG_CONFIG_HOME", (m_folder / "config").string());
        Keep("XDG_STATE_HOME", (m_folder / "state").string());
        Keep("TMPDIR", (m_folder / "tmp").string());
    }
    void TearDown() override {
        // The built-in device outlives the sessions that used it.
        std::string notStopped;
        platman::StopBuiltInDevice(platman::DefaultSetup(), "Quillon", &notStopped);
        for (const auto& [name, value] : m_saved) {
            value ? ::setenv(name.c_str(), value->c_str(), 1) : ::unsetenv(name.c_str());
        }
        std::error_code ignored;
        fs::remove_all(m_folder, ignored);
    }
    // Remembers the old value before replacing it. An empty optional records that the variable was
    // not set, so that TearDown unsets it instead of leaving it as an empty string.
    void Keep(const std::string& name, const std::string& value) {
        const char* old = std::getenv(name.c_str());
        m_saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        ::setenv(name.c_str(), value.c_str(), 1);
    }
    std::string KingletReadMemory(const Block& block) {
        char arguments[96];
        // The longest result is 62 characters, with three numbers of eight hex digits, so the
        // buffer has room to spare.
        std::snprintf(arguments, sizeof arguments, " --device Quillon read-memory 0x%X 0x%X 0x%X",
                      block.processId, block.start, block.size);
        // The quotes keep a program path with spaces in one piece, and the timeout ends a run that
        // hangs. Messages on standard error are discarded because the output is compared character
        // by character.
        return Output("timeout 120 '" + (fs::path(KINGLET_PROGRAM_FOLDER) / "kinglet").string() +
                      "'" + arguments + " 2>/dev/null");
    }

    fs::path m_folder;
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

TEST_F(MemoryEditorOnDevice, ShowsARealRegionAsKingletReadMemoryPrintsIt) {
    std::ostringstream messages;
    cli::Session session("Quillon", messages);
    if (!session.Connect()) {
        // A device that cannot be reached skips the test; it says nothing about the editor.
        GTEST_SKIP() << "the emulated device cannot be reached: " << messages.str();
    }
    cli::LinkEnvironment environment(session.Link());
    const auto block = ExplorerBlock(environment);
    ASSERT_TRUE(block.has_value()) << "explorer.exe has no readable committed block";
    MemoryRegionCopy copy = ReadMemoryRegion(block->processId, block->start, block->size);
    ASSERT_TRUE(copy.read);

    MemoryEditorDialog dialog(nullptr, copy);
    dialog.Show();
    wxYield();
    // The pause between the two yields gives the window system time to map the window, and the
    // second yield handles the paint events that follow. The picture below is copied from the
    // screen.
    wxMilliSleep(300);
    wxYield();
    const HexEditModel& model = dialog.Editor().Model();
    ASSERT_EQ(model.Size(), block->size);
    EXPECT_EQ(model.RowWidth(), 16);
    EXPECT_EQ(model.AddressBase(), block->start);
    // The window's rows, as its columns paint them, line by line.
    std::string shown;
    for (int64_t offset = 0; offset < model.Size(); offset += model.RowWidth()) {
        const HexRowText row =
            FormatHexRow(model.Data(), static_cast<size_t>(offset), 16, model.AddressBase());
        // Pads the hex column to 48 characters, three for each of 16 bytes, so that the character
        // column also lines up on a short last row.
        shown += row.address + "  " + row.hex + std::string(48 - row.hex.size(), ' ') + " " +
                 row.characters + "\n";
    }
    EXPECT_EQ(shown, KingletReadMemory(*block));

    const fs::path artefacts = KINGLET_GUI_ARTEFACTS;
    fs::create_directories(artefacts);
    wxClientDC screen(&dialog);
    const wxSize size = dialog.GetClientSize();
    wxBitmap picture(size);
    wxMemoryDC memory(picture);
    memory.Blit(0, 0, size.GetWidth(), size.GetHeight(), &screen, 0, 0);
    // The bitmap has to be released from the memory DC before it is converted.
    memory.SelectObject(wxNullBitmap);
    picture.ConvertToImage().SaveFile((artefacts / "20-edit-memory.png").string(),
                                      wxBITMAP_TYPE_PNG);
    dialog.Destroy();
}

} // namespace
} // namespace kinglet::tools
