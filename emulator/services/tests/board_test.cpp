#include "kinglet/emulator/services/board/board.h"
#include "kinglet/protocol/crc32.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <tuple>
#include <unistd.h>

namespace kinglet::emulator {
namespace {
namespace fs = std::filesystem;

// The tests expect these values back in stored form, such as "1.4" as a packed word, so a change
// here needs the matching expectation changed too.
constexpr const char* kBoardJson = R"({
  "variables": {"loaderVersion": "1.4", "kernelVersion": "5.2", "ipAddress": "192.168.0.40",
                "subnetMask": "255.255.255.0", "useDhcp": 0, "serialNumber": "QN-000417",
                "deviceName": "Quillon", "options": "0x00000011",
                "kernelBuildDate": "Mar 14 2006", "kernelBuildTime": "10:21:07"}
})";

class BoardTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and test name keep parallel runs apart. The directory is removed first in
        // case an earlier process with the same id left one behind.
        m_root = fs::temp_directory_path() /
                 ("kinglet-board-" + std::to_string(::getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_root);
        fs::create_directories(m_root / "profile");
        fs::create_directories(m_root / "state");
        // The temporary stream closes at the end of the statement, so the file is complete before
        // boot reads it.
        std::ofstream(m_root / "profile" / "board.json") << kBoardJson;
        m_power.setRebootHandler([this] { ++m_reboots; });
        m_board.boot(m_root / "profile", m_root / "state");
    }
    void TearDown() override { fs::remove_all(m_root); }

    BoardVariables physicalVariables(const Board& board) {
        BoardVariables read;
        EXPECT_TRUE(board.readPhysical(flashmap::kVariables, read.bytes().data(), boardvar::kSize));
        return read;
    }

    fs::path m_root;
    // Declaration order matters: the log, power manager, windows and screen are handed to the
    // members below them, so they must be built first and destroyed last.
    DeviceLog m_log;
    PowerManager m_power{m_log, std::chrono::milliseconds(20)};
    WindowManager m_windows{m_log};
    Screen m_screen{m_windows, 240, 320, 16};
    Board m_board{m_log, m_power, &m_screen};
    int m_reboots = 0;
};

TEST_F(BoardTest, PowerDriverSwitchesChangeAndLogTheBoard) {
    struct Case {
        uint32_t control;
        uint8_t selector;
        // A pointer to member lets each row name the switch it expects to change.
        bool BoardSwitches::*field;
        bool expected;
        const char* line;
    } cases[] = {
        {boardio::kWatchdogOn, 0, &BoardSwitches::watchdog, true, "board: watchdog on"},
        {boardio::kFeatureOff, boardio::kSelectPim, &BoardSwitches::pim, false, "board: PIM off"},
        {boardio::kFeatureOn, boardio::kSelectLed, &BoardSwitches::led, true, "board: LED on"},
        {boardio::kFeatureOn, boardio::kSelectHardwareShutdown, &BoardSwitches::hardwareShutdown,
         true, "board: hardware shutdown on"},
        {boardio::kFeatureOff, boardio::kSelectLcd, &BoardSwitches::lcd, false, "board: LCD off"},
    };
    // The rows run in order on one board and their effects add up. The LCD row comes last, and the
    // pixel check below depends on it.
    for (const auto& c : cases) {
        uint32_t error = 0;
        ASSERT_TRUE(m_board.powerControl(c.control, &c.selector, 0, error)) << c.line;
        EXPECT_EQ(m_board.switches().*c.field, c.expected) << c.line;
        EXPECT_TRUE(m_log.contains(c.line)) << c.line;
    }
    // LCD off blanks the screen.
    m_screen.withPixels([](const Framebuffer& fb) {
        EXPECT_EQ(fb.pixel(10, 10), (Rgb{0, 0, 0}));
        return 0;
    });
    uint32_t error = 0;
    uint8_t unknown = 7;
    // A known control with an unknown selector fails with 87 (invalid parameter); an unknown
    // control fails with 50 (not supported).
    EXPECT_FALSE(m_board.powerControl(boardio::kFeatureOn, &unknown, 0, error));
    EXPECT_EQ(error, 87u);
    EXPECT_FALSE(m_board.powerControl(0x99, &unknown, 0, error));
    EXPECT_EQ(error, 50u);
}

TEST_F(BoardTest, VariablesReadWriteThroughKernelControlsAndPhysicalMemory) {
    uint8_t block[boardvar::kSize] = {};
    uint32_t returned = 0, error = 0;
    ASSERT_TRUE(m_board.kernelIoControl(boardio::kReadVariables, nullptr, 0, block, sizeof block,
                                        &returned, error));
    EXPECT_EQ(returned, boardvar::kSize);
    BoardVariables read;
    std::copy(block, block + boardvar::kSize, read.bytes().begin());
    EXPECT_EQ(read.word(boardvar::kSignature), boardvar::kSignatureValue);
    // The major number sits in the low half and the minor in the high half, so 1.4 is 0x00040001.
    EXPECT_EQ(read.word(boardvar::kLoaderVersion), (4u << 16) | 1u); // 1.4
    // The bytes are C0 A8 00 28, which read as a little-endian word give 0x2800A8C0.
    EXPECT_EQ(read.word(boardvar::kIpAddress), 0x2800A8C0u); // 192.168.0.40, first byte first
    EXPECT_EQ(read.serial(), "QN-000417");
    EXPECT_EQ(read.wideField(boardvar::kKernelDate), u"Mar 14 2006");
    EXPECT_EQ(read.word(boardvar::kBlockCrc), read.computeBlockCrc());
    EXPECT_EQ(physicalVariables(m_board).bytes(), read.bytes());

    // The serial has 40 characters, of which the first 31 are kept.
    read.setSerial("A-SERIAL-NUMBER-OF-FORTY-CHARACTERS-LONG");
    read.setWord(boardvar::kOptions, 4711);
    ASSERT_TRUE(m_board.kernelIoControl(boardio::kWriteVariables, read.bytes().data(),
                                        boardvar::kSize, nullptr, 0, nullptr, error));
    auto stored = physicalVariables(m_board);
    EXPECT_EQ(stored.serial(), "A-SERIAL-NUMBER-OF-FORTY-CHARAC");
    EXPECT_EQ(stored.word(boardvar::kOptions), 4711u);
    // The stored checksum must fit the stored contents, including the cut serial and the new
    // options.
    EXPECT_EQ(stored.word(boardvar::kBlockCrc), stored.computeBlockCrc());
    EXPECT_TRUE(m_log.contains("board: board variables written: serial \"A-SERIAL"));

    // A buffer of 100 bytes cannot hold the block, so the read is refused instead of being cut
    // short.
    EXPECT_FALSE(
        m_board.kernelIoControl(boardio::kReadVariables, nullptr, 0, block, 100, nullptr, error));
    EXPECT_EQ(error, 87u);
    EXPECT_FALSE(m_board.kernelIoControl(0x01010999, nullptr, 0, nullptr, 0, nullptr, error));
    EXPECT_EQ(error, 50u);
}

// A fresh board's checksums are those of its flash as it reads back: each
// shipped image's header line, the rest erased.
TEST_F(BoardTest, ShippedImagesChecksumsAreThoseOfTheirFlash) {
    const auto variables = physicalVariables(m_board);
    for (auto [address, size, crc] :
         {std::tuple{flashmap::kLoader, flashmap::kLoaderSize, boardvar::kLoaderCrc},
          std::tuple{flashmap::kKernel, flashmap::kKernelSize, boardvar::kKernelCrc}}) {
        std::vector<uint8_t> image(size);
        ASSERT_TRUE(m_board.readPhysical(address, image.data(), size));
        EXPECT_NE(image.front(), 0xFF); // the header line
        EXPECT_EQ(image.back(), 0xFF);
        EXPECT_EQ(variables.word(crc), protocol::Crc32(image)) << std::hex << address;
    }
}

TEST_F(BoardTest, FlashedImagesAreReadBackAndSurviveAReboot) {
    std::vector<uint8_t> kernelImage(flashmap::kKernelSize);
    // i * 7 alone repeats every 256 bytes. Adding i >> 12 shifts the values by one for each 4 KB,
    // so swapped neighbouring blocks would show.
    for (size_t i = 0; i < kernelImage.size(); ++i)
        kernelImage[i] = static_cast<uint8_t>(i * 7 + (i >> 12));
    uint32_t error = 0;
    ASSERT_TRUE(m_board.kernelIoControl(boardio::kFlashKernel, kernelImage.data(),
                                        flashmap::kKernelSize, nullptr, 0, nullptr, error));
    std::vector<uint8_t> readBack(flashmap::kKernelSize);
    ASSERT_TRUE(m_board.readPhysical(flashmap::kKernel, readBack.data(), flashmap::kKernelSize));
    EXPECT_EQ(readBack, kernelImage);
    auto variables = physicalVariables(m_board);
    EXPECT_EQ(variables.word(boardvar::kKernelCrc), protocol::Crc32(kernelImage));
    // Flashing raises the minor number by one, from (2 << 16) | 5 to (3 << 16) | 5.
    EXPECT_EQ(variables.word(boardvar::kKernelVersion), (3u << 16) | 5u); // 5.2 became 5.3
    EXPECT_NE(variables.wideField(boardvar::kKernelDate), u"Mar 14 2006");
    EXPECT_TRUE(m_log.contains("board: kernel flashed: 15728640 bytes"));

    // One byte short is enough to be refused. The loader area must still start with its old bytes
    // and not 0xAB, so nothing was written before the size check.
    std::vector<uint8_t> shortLoader(flashmap::kLoaderSize - 1, 0xAB);
    EXPECT_FALSE(m_board.kernelIoControl(boardio::kFlashLoader, shortLoader.data(),
                                         static_cast<uint32_t>(shortLoader.size()), nullptr, 0,
                                         nullptr, error));
    EXPECT_EQ(error, 87u);
    uint8_t loaderStart[4];
    m_board.readPhysical(flashmap::kLoader, loaderStart, 4);
    EXPECT_EQ(std::string(loaderStart, loaderStart + 4), "QUIL");

    // The reboot asks power for it; the device boots again with the images.
    ASSERT_TRUE(m_board.kernelIoControl(boardio::kReboot, nullptr, 0, nullptr, 0, nullptr, error));
    // The handler need not have run when the control returns, so wait up to 200 * 5 ms, one
    // second.
    for (int i = 0; i < 200 && m_reboots == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(m_reboots, 1);
    Board rebooted(m_log, m_power, nullptr);
    rebooted.boot(m_root / "profile", m_root / "state");
    // Clear the first read's contents, or the comparison could pass without the second board
    // delivering anything.
    std::fill(readBack.begin(), readBack.end(), 0);
    ASSERT_TRUE(rebooted.readPhysical(flashmap::kKernel, readBack.data(), flashmap::kKernelSize));
    EXPECT_EQ(readBack, kernelImage);
    // The profile still says 5.2, so equal bytes show that the saved variables win over it on a
    // later boot.
    EXPECT_EQ(physicalVariables(rebooted).bytes(), variables.bytes());
    // Four of the eight bytes lie past the end of flash, and the whole read fails.
    EXPECT_FALSE(rebooted.readPhysical(flashmap::kSize - 4, readBack.data(), 8));
}

} // namespace
} // namespace kinglet::emulator
