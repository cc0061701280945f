#include "kinglet/emulator/services/board/board_variable_block.h"

#include <algorithm>

namespace kinglet::emulator {

uint32_t boardCrc32(const uint8_t* data, size_t length) {
  static const auto table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < length; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

void BoardVariables::setSerial(std::string_view serial) {
  std::fill_n(&bytes_[boardvar::kSerialNumber], 32, 0);
  std::copy_n(serial.data(), std::min<size_t>(serial.size(), 31), &bytes_[boardvar::kSerialNumber]);
}

std::string BoardVariables::serial() const {
  const char* text = reinterpret_cast<const char*>(&bytes_[boardvar::kSerialNumber]);
  return std::string(text, strnlen(text, 32));
}

void BoardVariables::setWideField(size_t offset, std::u16string_view text) {
  std::fill_n(&bytes_[offset], 32, 0);
  std::memcpy(&bytes_[offset], text.data(), std::min<size_t>(text.size(), 15) * 2);
}

std::u16string BoardVariables::wideField(size_t offset) const {
  std::u16string text(16, u'\0');
  std::memcpy(text.data(), &bytes_[offset], 32);
  text.resize(text.find(u'\0') == std::u16string::npos ? 16 : text.find(u'\0'));
  return text;
}

uint32_t BoardVariables::computeBlockCrc() const {
  return boardCrc32(bytes_.data(), boardvar::kBlockCrc);
}

}  // namespace kinglet::emulator
