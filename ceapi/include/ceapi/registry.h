// The registry: keys and values under the four roots.
// Implemented by: emulator/services (the hive, flushed to the device's storage).
//
// Results are error codes (0 success, 2 not found, 6 bad key, 87 bad argument,
// 234 more data: the buffer is too small, 259 no more items).
#pragma once

#include "ceapi/types.h"

#include <cstdint>

namespace ceapi {

using Key = uint32_t;
inline constexpr Key kClassesRoot = 0x80000000;
inline constexpr Key kCurrentUser = 0x80000001;
inline constexpr Key kLocalMachine = 0x80000002;
inline constexpr Key kUsers = 0x80000003;

inline constexpr uint32_t kRegNone = 0;
inline constexpr uint32_t kRegString = 1;
inline constexpr uint32_t kRegExpandString = 2;
inline constexpr uint32_t kRegBinary = 3;
inline constexpr uint32_t kRegDword = 4;
inline constexpr uint32_t kRegMultiString = 7;

inline constexpr uint32_t kRegCreatedNewKey = 1;
inline constexpr uint32_t kRegOpenedExistingKey = 2;

inline constexpr int32_t kErrorMoreData = 234;

} // namespace ceapi

CEAPI int32_t RegOpenKeyExW(ceapi::Key key, const char16_t* subKey, uint32_t options,
                            uint32_t access, ceapi::Key* result);
// Opens or creates; disposition (may be null) says which.
CEAPI int32_t RegCreateKeyExW(ceapi::Key key, const char16_t* subKey, uint32_t reserved,
                              const char16_t* keyClass, uint32_t options, uint32_t access,
                              void* security, ceapi::Key* result, uint32_t* disposition);
CEAPI int32_t RegCloseKey(ceapi::Key key);
// name null or empty: the unnamed value. size is in bytes, in and out.
CEAPI int32_t RegQueryValueExW(ceapi::Key key, const char16_t* name, uint32_t* reserved,
                               uint32_t* type, void* data, uint32_t* size);
CEAPI int32_t RegSetValueExW(ceapi::Key key, const char16_t* name, uint32_t reserved, uint32_t type,
                             const void* data, uint32_t size);
CEAPI int32_t RegDeleteValueW(ceapi::Key key, const char16_t* name);
CEAPI int32_t RegDeleteKeyW(ceapi::Key key, const char16_t* subKey);
// nameLength in units, in (buffer size) and out (length without NUL).
CEAPI int32_t RegEnumKeyExW(ceapi::Key key, uint32_t index, char16_t* name, uint32_t* nameLength,
                            uint32_t* reserved, char16_t* keyClass, uint32_t* classLength,
                            ceapi::FileTime* lastWrite);
CEAPI int32_t RegEnumValueW(ceapi::Key key, uint32_t index, char16_t* name, uint32_t* nameLength,
                            uint32_t* reserved, uint32_t* type, void* data, uint32_t* dataSize);
// Counts and longest lengths (names in units without NUL, data in bytes); any
// output may be null.
CEAPI int32_t RegQueryInfoKeyW(ceapi::Key key, char16_t* keyClass, uint32_t* classLength,
                               uint32_t* reserved, uint32_t* subKeys, uint32_t* longestSubKey,
                               uint32_t* longestClass, uint32_t* values, uint32_t* longestValueName,
                               uint32_t* longestValueData, uint32_t* securityDescriptor,
                               ceapi::FileTime* lastWrite);
// Writes the hive to the device's storage.
CEAPI int32_t RegFlushKey(ceapi::Key key);
