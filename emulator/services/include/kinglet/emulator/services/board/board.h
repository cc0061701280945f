#pragma once
// The Norvane Quillon board: its power driver's switches (watchdog, PIM, LCD,
// LED, hardware shutdown), the kernel I/O controls for reboot, the board
// variables and flashing, and the flash itself. The flash is the bottom
// 32 MB of physical memory: the boot loader at 0 (256 KB), the variables
// block at 0x40000, the kernel image at 0x80000 (15 MB); erased flash reads
// 0xFF. Flashed images and variables are kept in the device's state folder,
// so a reboot finds them again.

#include "kinglet/emulator/services/board/board_variable_block.h"
#include "kinglet/emulator/services/diagnostics/device_log.h"
#include "kinglet/emulator/services/display/screen.h"
#include "kinglet/emulator/services/power/power_manager.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace kinglet::emulator {

namespace boardio {
// Power driver ("PWR1:") controls; the input is one selector byte.
inline constexpr uint32_t kFeatureOn = 0x0E;
inline constexpr uint32_t kFeatureOff = 0x0F;
inline constexpr uint32_t kWatchdogOn = 0x12;
inline constexpr uint32_t kWatchdogOff = 0x13;
inline constexpr uint8_t kSelectPim = 2;
inline constexpr uint8_t kSelectHardwareShutdown = 4;
inline constexpr uint8_t kSelectLed = 11;
inline constexpr uint8_t kSelectLcd = 13;
// Kernel I/O controls.
inline constexpr uint32_t kReboot = 0x0101003C;
inline constexpr uint32_t kReadVariables = 0x01010C80;
inline constexpr uint32_t kWriteVariables = 0x01010C84;
inline constexpr uint32_t kFlashLoader = 0x01010C88;
inline constexpr uint32_t kFlashKernel = 0x01010C8C;
} // namespace boardio

namespace flashmap {
inline constexpr uint32_t kSize = 32u << 20;
inline constexpr uint32_t kLoader = 0;
inline constexpr uint32_t kLoaderSize = 0x40000;
inline constexpr uint32_t kVariables = 0x40000;
inline constexpr uint32_t kKernel = 0x80000;
inline constexpr uint32_t kKernelSize = 0xF00000;
} // namespace flashmap

struct BoardSwitches {
    bool watchdog = false;
    bool pim = true;
    bool lcd = true;
    bool led = false;
    bool hardwareShutdown = false;
};

class Board {
public:
    Board(DeviceLog& log, PowerManager& power, Screen* screen);

    // Reads the profile's board.json (no file: the device has no such board)
    // and what earlier flashes left in the state folder. Throws ServiceDataError.
    void boot(const std::filesystem::path& profileFolder, const std::filesystem::path& stateFolder);
    bool present() const;

    // The power driver's I/O control. False with error 50 for an unknown
    // control, 87 without a selector byte.
    bool powerControl(uint32_t control, const void* in, uint32_t inSize, uint32_t& error);
    // The kernel I/O controls of the board. False with error 50 for a control
    // it does not know, 87 for buffers of the wrong size.
    bool kernelIoControl(uint32_t control, const void* in, uint32_t inSize, void* out,
                         uint32_t outSize, uint32_t* returned, uint32_t& error);

    // Reads physical memory inside the flash; false when the range leaves it.
    bool readPhysical(uint32_t address, void* out, uint32_t length) const;
    static bool inFlash(uint32_t address, uint32_t length) {
        return address < flashmap::kSize && length <= flashmap::kSize - address;
    }

    BoardSwitches switches() const;
    BoardVariables variables() const;

private:
    static constexpr uint32_t kChunk = 0x10000;
    using Chunk = std::vector<uint8_t>;
    void writeFlash(uint32_t address, const uint8_t* data, uint32_t length);
    void readFlash(uint32_t address, uint8_t* out, uint32_t length) const;
    // The CRC of the flash bytes as readFlash gives them, read in place.
    uint32_t flashCrc(uint32_t address, uint32_t length) const;
    void storeVariables();
    bool flash(const char* name, uint32_t address, uint32_t size, const void* in, uint32_t inSize,
               size_t versionOffset, size_t crcOffset, size_t dateOffset, size_t timeOffset,
               uint32_t& error);
    void persist(const char* file, uint32_t address, uint32_t size) const;

    DeviceLog& m_log;
    PowerManager& m_power;
    Screen* m_screen;
    mutable std::mutex m_mutex;
    bool m_present = false;
    BoardSwitches m_switches;
    BoardVariables m_variables;
    std::map<uint32_t, Chunk> m_flash; // by chunk address; absent chunks are erased
    std::filesystem::path m_stateFolder;
};

} // namespace kinglet::emulator
