// The ARM register set the unwinder works on, and the memory it reads.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace kinglet::helper::arm_unwind {

inline constexpr unsigned kR11 = 11;
inline constexpr unsigned kR12 = 12;
inline constexpr unsigned kSp = 13;
inline constexpr unsigned kLr = 14;
inline constexpr unsigned kPc = 15;

// R0 to R12, Sp, Lr and Pc by number, and the program status register.
struct ArmContext {
    std::array<uint32_t, 16> r{};
    uint32_t psr = 0;

    uint32_t& Sp() { return r[kSp]; }
    uint32_t& Lr() { return r[kLr]; }
    uint32_t& Pc() { return r[kPc]; }
};

// Device memory as the unwinder sees it: a read either gives the value or
// fails (an unmapped or forbidden address); it never raises.
class MemoryReader {
public:
    virtual ~MemoryReader() = default;
    virtual std::optional<uint32_t> ReadWord(uint32_t address) = 0;
    // The byte at an address; by default taken from its (little-endian) word.
    virtual std::optional<uint8_t> ReadByte(uint32_t address) {
        const auto word = ReadWord(address & ~3u);
        if (!word) {
            return std::nullopt;
        }
        return static_cast<uint8_t>(*word >> ((address & 3u) * 8));
    }
};

} // namespace kinglet::helper::arm_unwind
