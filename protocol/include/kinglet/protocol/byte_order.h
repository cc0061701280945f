// Little-endian loads and stores on raw record bytes. Records on the wire are
// byte arrays with no alignment guarantee, so every access goes through these.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <type_traits>

namespace kinglet::protocol {

// Every host Kinglet runs on is little-endian, like the devices it talks to, so
// a copy of the bytes is the whole conversion.
static_assert(std::endian::native == std::endian::little);

template <typename T> inline T LoadLE(const std::byte* at) {
    static_assert(std::is_trivially_copyable_v<T>);
    T value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

template <typename T> inline void StoreLE(std::byte* at, T value) {
    static_assert(std::is_trivially_copyable_v<T>);
    std::memcpy(at, &value, sizeof value);
}

inline uint32_t LoadU32(std::span<const std::byte> bytes, std::size_t offset) {
    return LoadLE<uint32_t>(bytes.data() + offset);
}

inline void StoreU32(std::span<std::byte> bytes, std::size_t offset, uint32_t value) {
    StoreLE<uint32_t>(bytes.data() + offset, value);
}

inline void StoreU16(std::span<std::byte> bytes, std::size_t offset, uint16_t value) {
    StoreLE<uint16_t>(bytes.data() + offset, value);
}

// Views over bytes held as uint8_t (buffers filled by C-style stream reads).
inline std::span<const std::byte> AsBytes(const uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const std::byte*>(data), size};
}

inline std::span<std::byte> AsWritableBytes(uint8_t* data, std::size_t size) {
    return {reinterpret_cast<std::byte*>(data), size};
}

} // namespace kinglet::protocol
