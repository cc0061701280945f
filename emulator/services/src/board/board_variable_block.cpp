/*
 * Keeps 32-byte text fields inside the board's byte block and computes a CRC-32 over the block's
 * leading part. Both setters clear a field before copying, so a shorter text leaves no tail of the
 * longer one before it.
 */
#include "kinglet/emulator/services/board/board_variable_block.h"

#include "kinglet/protocol/crc32.h"

#include <algorithm>

namespace kinglet::emulator {

void BoardVariables::setSerial(std::string_view serial) {
    std::fill_n(&m_bytes[boardvar::kSerialNumber], 32, 0);
    std::copy_n(serial.data(), std::min<size_t>(serial.size(), 31),
                &m_bytes[boardvar::kSerialNumber]);
}

std::string BoardVariables::serial() const {
    const char* text = reinterpret_cast<const char*>(&m_bytes[boardvar::kSerialNumber]);
    return std::string(text, strnlen(text, 32));
}

void BoardVariables::setWideField(size_t offset, std::u16string_view text) {
    std::fill_n(&m_bytes[offset], 32, 0);
    // Copies at most 15 units (30 bytes), so the sixteenth stays zero as the terminator.
    std::memcpy(&m_bytes[offset], text.data(), std::min<size_t>(text.size(), 15) * 2);
}

std::u16string BoardVariables::wideField(size_t offset) const {
    std::u16string text(16, u'\0');
    std::memcpy(text.data(), &m_bytes[offset], 32);
    text.resize(text.find(u'\0') == std::u16string::npos ? 16 : text.find(u'\0'));
    return text;
}

uint32_t BoardVariables::computeBlockCrc() const {
    // Stops before offset kBlockCrc, so bytes from there on never change the result.
    return protocol::Crc32({m_bytes.data(), boardvar::kBlockCrc});
}

} // namespace kinglet::emulator
