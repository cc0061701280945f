#include "kinglet/emulator/services/board/board.h"

#include "kinglet/emulator/services/diagnostics/device_log.h"
#include "kinglet/emulator/services/json_values.h"
#include "kinglet/protocol/crc32.h"
#include "kinglet/protocol/text.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fstream>

namespace kinglet::emulator {
namespace fs = std::filesystem;

namespace {

// Files in the state folder. Each is a raw dump of its flash region or of the variable block with
// no header, so boot() can judge one only by its exact length.
constexpr const char* kVariablesFile = "board-variables.bin";
constexpr const char* kLoaderFile = "flash-loader.nb0";
constexpr const char* kKernelFile = "flash-kernel.nb0";

uint32_t parseAddress(const std::string& dotted) {
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (std::sscanf(dotted.c_str(), "%u.%u.%u.%u", &a, &b, &c, &d) != 4 || a > 255 || b > 255 ||
        c > 255 || d > 255) {
        throw ServiceDataError("\"" + dotted + "\" is not an IPv4 address");
    }
    return a | (b << 8) | (c << 16) | (d << 24); // first byte first in memory
}

// Both numbers are required, so "1" alone throws. They are separate integers, not a decimal
// fraction: "1.10" gives minor 10 and is newer than "1.9".
void parseVersion(const std::string& text, uint16_t& major, uint16_t& minor) {
    unsigned a = 0, b = 0;
    if (std::sscanf(text.c_str(), "%u.%u", &a, &b) != 2)
        throw ServiceDataError("bad version " + text);
    major = static_cast<uint16_t>(a);
    minor = static_cast<uint16_t>(b);
}

// A file that cannot be opened yields an empty vector, which fails the callers' size checks and so
// counts as nothing saved.
std::vector<uint8_t> readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return {};
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

} // namespace

// The screen may be null; both places that use it test the pointer first.
Board::Board(DeviceLog& log, PowerManager& power, Screen* screen)
    : m_log(log), m_power(power), m_screen(screen) {}

// Splits the range at chunk boundaries and creates chunks as they are touched, so the flash takes
// memory only where something was written. The mask finds a chunk's base only while kChunk is a
// power of two. If kChunk were 0x1000, writing 0x20 bytes at 0x1FF0 would put 0x10 bytes at the
// end of chunk 0x1000 and 0x10 at the start of chunk 0x2000.
void Board::writeFlash(uint32_t address, const uint8_t* data, uint32_t length) {
    while (length > 0) {
        uint32_t base = address & ~(kChunk - 1);
        uint32_t offset = address - base;
        uint32_t piece = std::min(length, kChunk - offset);
        auto& chunk = m_flash[base];
        // A new chunk starts as erased flash, all 0xFF, so the bytes around a partial write read
        // the same as those of a chunk that does not exist.
        if (chunk.empty())
            chunk.assign(kChunk, 0xFF);
        std::copy_n(data, piece, chunk.begin() + offset);
        address += piece;
        data += piece;
        length -= piece;
    }
}

uint32_t Board::flashCrc(uint32_t address, uint32_t length) const {
    static const Chunk erased(kChunk, 0xFF);
    // Most of the flash is erased chunks, all alike: their CRC is computed
    // once and joined to the running one rather than read again each time.
    static const uint32_t erasedCrc = protocol::Crc32(erased);
    static const protocol::Crc32Joiner joinChunk(kChunk);
    uint32_t crc = 0;
    while (length > 0) {
        uint32_t base = address & ~(kChunk - 1);
        uint32_t offset = address - base;
        uint32_t piece = std::min(length, kChunk - offset);
        auto it = m_flash.find(base);
        const Chunk& chunk = it == m_flash.end() ? erased : it->second;
        if (it == m_flash.end() && piece == kChunk)
            crc = joinChunk(crc, erasedCrc);
        else
            crc = protocol::Crc32({chunk.data() + offset, piece}, crc);
        address += piece;
        length -= piece;
    }
    return crc;
}

void Board::readFlash(uint32_t address, uint8_t* out, uint32_t length) const {
    while (length > 0) {
        uint32_t base = address & ~(kChunk - 1);
        uint32_t offset = address - base;
        uint32_t piece = std::min(length, kChunk - offset);
        // Looks up with find() because reading must not create chunks; a missing one reads as
        // erased 0xFF bytes.
        auto it = m_flash.find(base);
        if (it == m_flash.end()) {
            std::fill_n(out, piece, 0xFF);
        } else {
            std::copy_n(it->second.begin() + offset, piece, out);
        }
        address += piece;
        out += piece;
        length -= piece;
    }
}

void Board::boot(const fs::path& profileFolder, const fs::path& stateFolder) {
    std::lock_guard lock(m_mutex);
    m_stateFolder = stateFolder;
    m_flash.clear();
    m_switches = {};
    m_variables = {};
    auto json = readJsonFile((profileFolder / "board.json").string());
    m_present = !json.is_null();
    if (!m_present)
        return;
    try {
        const auto& v = json.at("variables");
        auto& b = m_variables;
        b.setWord(boardvar::kSignature, jsonWord(v, "signature", boardvar::kSignatureValue));
        uint16_t major = 0, minor = 0;
        parseVersion(jsonText(v, "loaderVersion", "1.0"), major, minor);
        b.setVersion(boardvar::kLoaderVersion, major, minor);
        parseVersion(jsonText(v, "kernelVersion", "1.0"), major, minor);
        b.setVersion(boardvar::kKernelVersion, major, minor);
        b.setWord(boardvar::kIpAddress, parseAddress(jsonText(v, "ipAddress", "0.0.0.0")));
        b.setWord(boardvar::kSubnetMask, parseAddress(jsonText(v, "subnetMask", "0.0.0.0")));
        b.setWord(boardvar::kUseDhcp, jsonWord(v, "useDhcp"));
        b.setWord(boardvar::kSpp, jsonWord(v, "spp"));
        b.setWord(boardvar::kAutoCount, jsonWord(v, "autoCount"));
        b.setWord(boardvar::kAutoLaunch, jsonWord(v, "autoLaunch"));
        b.setWord(boardvar::kTransport, jsonWord(v, "transport"));
        b.setWord(boardvar::kLanguage, jsonWord(v, "language"));
        b.setSerial(jsonText(v, "serialNumber"));
        b.setWideField(boardvar::kLoaderDate,
                       protocol::Utf8ToUtf16(jsonText(v, "loaderBuildDate")));
        b.setWideField(boardvar::kLoaderTime,
                       protocol::Utf8ToUtf16(jsonText(v, "loaderBuildTime")));
        b.setWideField(boardvar::kKernelDate,
                       protocol::Utf8ToUtf16(jsonText(v, "kernelBuildDate")));
        b.setWideField(boardvar::kKernelTime,
                       protocol::Utf8ToUtf16(jsonText(v, "kernelBuildTime")));
        b.setWideField(boardvar::kDeviceName, protocol::Utf8ToUtf16(jsonText(v, "deviceName")));
        b.setWord(boardvar::kPageCounter, jsonWord(v, "pageCounter"));
        b.setWord(boardvar::kOptions, jsonWord(v, "options"));
        b.setWord(boardvar::kDebugFlag, jsonWord(v, "debugFlag"));
        // The shipped images: a header line each, the rest erased.
        std::string loaderHeader = jsonText(json, "loaderImage", "QUILLON BOOT LOADER");
        std::string kernelHeader = jsonText(json, "kernelImage", "QUILLON NK KERNEL");
        writeFlash(flashmap::kLoader, reinterpret_cast<const uint8_t*>(loaderHeader.data()),
                   static_cast<uint32_t>(loaderHeader.size()));
        writeFlash(flashmap::kKernel, reinterpret_cast<const uint8_t*>(kernelHeader.data()),
                   static_cast<uint32_t>(kernelHeader.size()));
    } catch (const nlohmann::json::exception& error) {
        throw ServiceDataError("board.json: " + std::string(error.what()));
    }

    // What earlier runs flashed wins over the profile.
    auto loader = readFile(stateFolder / kLoaderFile);
    if (loader.size() == flashmap::kLoaderSize)
        writeFlash(flashmap::kLoader, loader.data(), flashmap::kLoaderSize);
    auto kernel = readFile(stateFolder / kKernelFile);
    if (kernel.size() == flashmap::kKernelSize)
        writeFlash(flashmap::kKernel, kernel.data(), flashmap::kKernelSize);
    auto saved = readFile(stateFolder / kVariablesFile);
    if (saved.size() == boardvar::kSize) {
        std::copy(saved.begin(), saved.end(), m_variables.bytes().begin());
    } else {
        m_variables.setWord(boardvar::kLoaderCrc,
                            flashCrc(flashmap::kLoader, flashmap::kLoaderSize));
        m_variables.setWord(boardvar::kKernelCrc,
                            flashCrc(flashmap::kKernel, flashmap::kKernelSize));
        m_variables.sealBlockCrc();
    }
    writeFlash(flashmap::kVariables, m_variables.bytes().data(), boardvar::kSize);
    if (m_screen)
        m_screen->setLcdOn(true);
    m_log.record("board", "Quillon board ready, serial \"" + m_variables.serial() + "\"");
}

bool Board::present() const {
    std::lock_guard lock(m_mutex);
    return m_present;
}

bool Board::powerControl(uint32_t control, const void* in, uint32_t, uint32_t& error) {
    // The driver reads its one selector byte whatever length the caller gives.
    std::lock_guard lock(m_mutex);
    bool on = control == boardio::kFeatureOn || control == boardio::kWatchdogOn;
    // The watchdog controls carry their meaning in the code itself and need no selector, so they
    // are handled before the input pointer is checked and accept null.
    if (control == boardio::kWatchdogOn || control == boardio::kWatchdogOff) {
        m_switches.watchdog = on;
        m_log.record("board", std::string("watchdog ") + (on ? "on" : "off"));
        return true;
    }
    // Error 50 means the control code is unknown; error 87 further down means the code is known
    // but its input is missing or names no feature.
    if (control != boardio::kFeatureOn && control != boardio::kFeatureOff) {
        error = 50;
        return false;
    }
    if (!in) {
        error = 87;
        return false;
    }
    uint8_t selector = *static_cast<const uint8_t*>(in);
    const char* feature = nullptr;
    switch (selector) {
    case boardio::kSelectPim:
        m_switches.pim = on;
        feature = "PIM";
        break;
    case boardio::kSelectLcd:
        m_switches.lcd = on;
        feature = "LCD";
        break;
    case boardio::kSelectLed:
        m_switches.led = on;
        feature = "LED";
        break;
    case boardio::kSelectHardwareShutdown:
        m_switches.hardwareShutdown = on;
        feature = "hardware shutdown";
        break;
    // Returns before the shared log line below, where feature would still be null, and leaves
    // every switch unchanged.
    default: {
        error = 87;
        m_log.record("board", "power driver: unknown selector " + std::to_string(selector));
        return false;
    }
    }
    // The LCD is the one feature with an effect beyond its recorded switch: the emulated screen
    // follows it.
    if (selector == boardio::kSelectLcd && m_screen)
        m_screen->setLcdOn(on);
    m_log.record("board", std::string(feature) + (on ? " on" : " off"));
    return true;
}

// Call sealBlockCrc() first, since the block is stored exactly as it stands. With no state folder
// the change lasts only until the next boot().
void Board::storeVariables() {
    writeFlash(flashmap::kVariables, m_variables.bytes().data(), boardvar::kSize);
    if (m_stateFolder.empty())
        return;
    std::ofstream out(m_stateFolder / kVariablesFile, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(m_variables.bytes().data()), boardvar::kSize);
}

// Saves the whole region, erased bytes included, because boot() accepts an image file only at its
// full size.
void Board::persist(const char* file, uint32_t address, uint32_t size) const {
    if (m_stateFolder.empty())
        return;
    std::vector<uint8_t> image(size);
    readFlash(address, image.data(), size);
    std::ofstream out(m_stateFolder / file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(image.data()), size);
}

// Shared by the loader and the kernel; the four offsets say which variables describe the image.
// The input must be exactly the region's size, and a refusal happens before anything is changed.
bool Board::flash(const char* name, uint32_t address, uint32_t size, const void* in,
                  uint32_t inSize, size_t versionOffset, size_t crcOffset, size_t dateOffset,
                  size_t timeOffset, uint32_t& error) {
    if (!in || inSize != size) {
        error = 87;
        m_log.record("board", std::string(name) + " flash refused: " + std::to_string(inSize) +
                                  " bytes, the image takes " + std::to_string(size));
        return false;
    }
    const auto* image = static_cast<const uint8_t*>(in);
    writeFlash(address, image, size);
    // The flashed image gets the next minor version, its checksum and the
    // time of flashing as its build stamp.
    uint32_t version = m_variables.word(versionOffset);
    // The version word holds the major number in its low half and the minor in its high half:
    // 0x00020001 is 1.2 and becomes 1.3. A minor of 65535 wraps to 0 and carries into the major.
    auto major = static_cast<uint16_t>(version), minor = static_cast<uint16_t>(version >> 16);
    if (++minor == 0)
        ++major;
    m_variables.setVersion(versionOffset, major, minor);
    uint32_t crc = protocol::Crc32({image, size});
    m_variables.setWord(crcOffset, crc);
    std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    // With a four-digit year the date takes 11 characters and the clock 8, so both fit with their
    // terminators.
    char date[16], clock[16];
    std::strftime(date, sizeof date, "%b %d %Y", &utc);
    std::strftime(clock, sizeof clock, "%H:%M:%S", &utc);
    m_variables.setWideField(dateOffset, protocol::Utf8ToUtf16(date));
    m_variables.setWideField(timeOffset, protocol::Utf8ToUtf16(clock));
    // The version, checksum and build stamp must all be set before the block is sealed and stored.
    m_variables.sealBlockCrc();
    storeVariables();
    // The file is chosen by address, so any region other than the loader's would be saved as the
    // kernel.
    persist(address == flashmap::kLoader ? kLoaderFile : kKernelFile, address, size);
    m_log.record("board", std::string(name) + " flashed: " + std::to_string(size) + " bytes, CRC " +
                              hexWord(crc) + ", version " + std::to_string(major) + "." +
                              std::to_string(minor));
    return true;
}

bool Board::kernelIoControl(uint32_t control, const void* in, uint32_t inSize, void* out,
                            uint32_t outSize, uint32_t* returned, uint32_t& error) {
    // Cleared up front, so failures and the controls that return no data report 0 bytes.
    if (returned)
        *returned = 0;
    // Handled before m_mutex is taken, since boot() locks the same mutex and would block if the
    // reboot reached it with the lock held. It also works on a device without a board.
    if (control == boardio::kReboot) {
        m_log.record("board", "reboot requested");
        m_power.reboot("kernel I/O control reboot");
        return true;
    }
    std::lock_guard lock(m_mutex);
    if (!m_present) {
        error = 50;
        return false;
    }
    switch (control) {
    case boardio::kReadVariables:
        // A larger buffer is accepted, but only the block's own size is written and reported.
        if (!out || outSize < boardvar::kSize) {
            error = 87;
            return false;
        }
        std::copy(m_variables.bytes().begin(), m_variables.bytes().end(),
                  static_cast<uint8_t*>(out));
        if (returned)
            *returned = boardvar::kSize;
        m_log.record("board", "board variables read");
        return true;
    case boardio::kWriteVariables: {
        if (!in || inSize < boardvar::kSize) {
            error = 87;
            return false;
        }
        const auto* bytes = static_cast<const uint8_t*>(in);
        std::copy_n(bytes, boardvar::kSize, m_variables.bytes().begin());
        // The block checksum is made anew, so the caller need not supply a correct one. Bytes
        // beyond the block's size are ignored.
        m_variables.sealBlockCrc();
        storeVariables();
        m_log.record("board", "board variables written: serial \"" + m_variables.serial() +
                                  "\", options " + hexWord(m_variables.word(boardvar::kOptions)));
        return true;
    }
    case boardio::kFlashLoader:
        return flash("boot loader", flashmap::kLoader, flashmap::kLoaderSize, in, inSize,
                     boardvar::kLoaderVersion, boardvar::kLoaderCrc, boardvar::kLoaderDate,
                     boardvar::kLoaderTime, error);
    case boardio::kFlashKernel:
        return flash("kernel", flashmap::kKernel, flashmap::kKernelSize, in, inSize,
                     boardvar::kKernelVersion, boardvar::kKernelCrc, boardvar::kKernelDate,
                     boardvar::kKernelTime, error);
    default:
        error = 50;
        return false;
    }
}

// Copies flash contents by physical address; out must have room for length bytes. A range that
// inFlash() rejects, or a device without a board, returns false and leaves out untouched.
bool Board::readPhysical(uint32_t address, void* out, uint32_t length) const {
    if (!inFlash(address, length))
        return false;
    std::lock_guard lock(m_mutex);
    if (!m_present)
        return false;
    readFlash(address, static_cast<uint8_t*>(out), length);
    return true;
}

BoardSwitches Board::switches() const {
    std::lock_guard lock(m_mutex);
    return m_switches;
}

// Returns a copy made under the lock, so the caller can read it while another thread flashes or
// writes variables.
BoardVariables Board::variables() const {
    std::lock_guard lock(m_mutex);
    return m_variables;
}

} // namespace kinglet::emulator
