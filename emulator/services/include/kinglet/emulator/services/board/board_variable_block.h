#pragma once
// The Norvane Quillon board's stored variables: a 320-byte block with the
// boot loader and kernel versions and checksums, network settings, serial
// number, options and build stamps, ending in the block's own checksum.

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace kinglet::emulator {

namespace boardvar {
inline constexpr size_t kSize = 320;
inline constexpr size_t kSignature = 0;
inline constexpr size_t kLoaderVersion = 4; // u16 major, u16 minor
inline constexpr size_t kKernelVersion = 8;
inline constexpr size_t kIpAddress = 12;
inline constexpr size_t kSubnetMask = 16;
inline constexpr size_t kUseDhcp = 20;
inline constexpr size_t kSpp = 24;
inline constexpr size_t kAutoCount = 28;
inline constexpr size_t kLoaderCrc = 32;
inline constexpr size_t kKernelCrc = 36;
inline constexpr size_t kAutoLaunch = 40;
inline constexpr size_t kTransport = 44;
inline constexpr size_t kLanguage = 48;
inline constexpr size_t kSerialNumber = 52; // char[32]
inline constexpr size_t kLoaderTime = 84;   // WCHAR[16], the stamp's second part
inline constexpr size_t kLoaderDate = 116;  // WCHAR[16], the stamp's first part
inline constexpr size_t kKernelTime = 148;
inline constexpr size_t kKernelDate = 180;
inline constexpr size_t kDeviceName = 212; // WCHAR[16]
inline constexpr size_t kPageCounter = 244;
inline constexpr size_t kOptions = 248;
inline constexpr size_t kDebugFlag = 252;
inline constexpr size_t kBlockCrc = 316;
inline constexpr uint32_t kSignatureValue = 0x51564152; // "RAVQ"
} // namespace boardvar

class BoardVariables {
public:
    BoardVariables() { m_bytes.fill(0); }

    std::array<uint8_t, boardvar::kSize>& bytes() { return m_bytes; }
    const std::array<uint8_t, boardvar::kSize>& bytes() const { return m_bytes; }

    uint32_t word(size_t offset) const {
        uint32_t value;
        std::memcpy(&value, &m_bytes[offset], 4);
        return value;
    }
    void setWord(size_t offset, uint32_t value) { std::memcpy(&m_bytes[offset], &value, 4); }
    void setVersion(size_t offset, uint16_t major, uint16_t minor) {
        setWord(offset, (uint32_t{minor} << 16) | major);
    }
    // 8-bit text, zero-terminated within its 32 bytes.
    void setSerial(std::string_view serial);
    std::string serial() const;
    // UTF-16 text of at most 15 units and a terminator in a 16-unit field.
    void setWideField(size_t offset, std::u16string_view text);
    std::u16string wideField(size_t offset) const;

    // The checksum over everything before it, kept at 316.
    uint32_t computeBlockCrc() const;
    void sealBlockCrc() { setWord(boardvar::kBlockCrc, computeBlockCrc()); }

private:
    std::array<uint8_t, boardvar::kSize> m_bytes;
};

} // namespace kinglet::emulator
