// Types, constants and error codes shared by every role of the device platform.
// Implemented by: nothing to implement (declarations only).
//
// Device addresses and handles are uint32_t, never host pointers. Text is UTF-16
// (char16_t). Calls that "fail" return 0 (or the documented failure value) and
// leave the reason in the calling thread's last error (GetLastError).
#pragma once

#include <cstdint>

// Every platform call is a C symbol with default visibility: device programs are
// built with hidden visibility and leave these undefined; the device's loader
// binds them to the emulator's kinglet_device library.
#define CEAPI extern "C" __attribute__((visibility("default")))

// An export that device code looks up by name ("QueryInterface", "CreateStream",
// the tool-help entry points...). Use it on definitions inside device programs.
#define CE_EXPORT extern "C" __attribute__((visibility("default")))

namespace ceapi {

using Handle = uint32_t;
using Address = uint32_t;

inline constexpr Handle kInvalidHandle = 0xFFFFFFFF;

// Pseudo-handles: the calling thread and the calling process.
inline constexpr Handle kCurrentThread = 65;
inline constexpr Handle kCurrentProcess = 66;
// System pseudo-handles lie from 64 to 95; the kernel data page maps each to
// the real handle it stands for.
inline constexpr Handle kFirstPseudoHandle = 64;
inline constexpr Handle kLastPseudoHandle = 95;

// Last-error values, as the platform reports them.
namespace error {
inline constexpr uint32_t kSuccess = 0;
inline constexpr uint32_t kFileNotFound = 2;
inline constexpr uint32_t kPathNotFound = 3;
inline constexpr uint32_t kAccessDenied = 5;
inline constexpr uint32_t kInvalidHandle = 6;
inline constexpr uint32_t kNotEnoughMemory = 8;
inline constexpr uint32_t kOutOfMemory = 14;
inline constexpr uint32_t kNoMoreFiles = 18;
inline constexpr uint32_t kNotSupported = 50;
inline constexpr uint32_t kInvalidParameter = 87;
inline constexpr uint32_t kBufferOverflow = 111;
inline constexpr uint32_t kCallNotImplemented = 120;
inline constexpr uint32_t kInsufficientBuffer = 122;
inline constexpr uint32_t kInvalidName = 123;
inline constexpr uint32_t kModuleNotFound = 126;
inline constexpr uint32_t kProcedureNotFound = 127;
inline constexpr uint32_t kAlreadyExists = 183;
inline constexpr uint32_t kBadExeFormat = 193;
inline constexpr uint32_t kNoData = 232;
inline constexpr uint32_t kNoMoreItems = 259;
inline constexpr uint32_t kInvalidAddress = 487;
inline constexpr uint32_t kNoAccess = 998;
} // namespace error

// 64-bit time in 100 ns units since 1601-01-01 (the platform's file time).
struct FileTime {
    uint32_t low;
    uint32_t high;
};
static_assert(sizeof(FileTime) == 8);

struct Rect {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};
static_assert(sizeof(Rect) == 16);

// A 16-byte identifier in the platform's layout (little-endian first three fields).
struct Guid {
    uint32_t data1;
    uint16_t data2;
    uint16_t data3;
    uint8_t data4[8];
};
static_assert(sizeof(Guid) == 16);

} // namespace ceapi
