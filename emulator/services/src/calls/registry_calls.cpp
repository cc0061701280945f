// The registry's platform calls over the device's hive.
#include "ceapi/registry.h"
#include "service_call.h"

#include <algorithm>
#include <cstring>

using namespace kinglet::emulator;
using calls::enterServiceCall;
using calls::text;

namespace {

// Returned by each call below when enterServiceCall yields nothing. Registry calls give their
// error code as the result and do not use dev::fail.
constexpr int32_t kNoServices = 120;
constexpr int32_t kFlushFailed = 1016;

// Copies data into a caller's buffer of *size bytes, the platform's way.
int32_t copyOut(const std::vector<uint8_t>& data, void* buffer, uint32_t* size) {
    // Without a size there is no telling how large the buffer is, so a buffer alone is an error.
    // With both null the caller wants no data, which is fine.
    if (!size)
        return buffer ? regerror::kInvalidParameter : 0;
    auto needed = static_cast<uint32_t>(data.size());
    // A null buffer is a size query: the needed byte count is returned with success.
    if (!buffer) {
        *size = needed;
        return 0;
    }
    // Nothing is copied in part. For 12 bytes of data and a *size of 8, *size becomes 12 and the
    // caller can retry with enough room.
    if (*size < needed) {
        *size = needed;
        return ceapi::kErrorMoreData;
    }
    std::memcpy(buffer, data.data(), needed);
    *size = needed;
    return 0;
}

// A name into a buffer of *length units; *length becomes the length without NUL.
int32_t copyName(const std::u16string& name, char16_t* buffer, uint32_t* length) {
    if (!buffer || !length)
        return regerror::kInvalidParameter;
    // On input the length must have room for the terminator, and on failure it is set to a size
    // that does. For "Run", a *length of 3 becomes 4 with kErrorMoreData, while a *length of 4
    // succeeds and comes back as 3.
    if (*length < name.size() + 1) {
        *length = static_cast<uint32_t>(name.size() + 1);
        return ceapi::kErrorMoreData;
    }
    std::copy(name.begin(), name.end(), buffer);
    buffer[name.size()] = 0;
    *length = static_cast<uint32_t>(name.size());
    return 0;
}

} // namespace

CEAPI int32_t RegOpenKeyExW(ceapi::Key key, const char16_t* subKey, uint32_t, uint32_t,
                            ceapi::Key* result) {
    auto* services = enterServiceCall();
    if (!services)
        return kNoServices;
    // Checked first because the pointer is dereferenced to pass the hive a reference.
    if (!result)
        return regerror::kInvalidParameter;
    return static_cast<int32_t>(services->registry().hive().openKey(key, text(subKey), *result));
}

CEAPI int32_t RegCreateKeyExW(ceapi::Key key, const char16_t* subKey, uint32_t, const char16_t*,
                              uint32_t, uint32_t, void*, ceapi::Key* result,
                              uint32_t* disposition) {
    auto* services = enterServiceCall();
    if (!services)
        return kNoServices;
    if (!result)
        return regerror::kInvalidParameter;
    bool created = false;
    uint32_t error = services->registry().hive().createKey(key, text(subKey), *result, &created);
    // Set only on success, so after an error the caller's disposition keeps its old value.
    if (error == 0 && disposition) {
        *disposition = created ? ceapi::kRegCreatedNewKey : ceapi::kRegOpenedExistingKey;
    }
    return static_cast<int32_t>(error);
}

CEAPI int32_t RegCloseKey(ceapi::Key key) {
    auto* services = enterServiceCall();
    if (!services)
        return kNoServices;
    return static_cast<int32_t>(services->registry().hive().closeKey(key));
}

CEAPI int32_t RegQueryValueExW(ceapi::Key key, const char16_t* name, uint32_t*, uint32_t* type,
                               void* data, uint32_t* size) {
    auto* services = enterServiceCall();
    if (!services)
        return kNoServices;
    RegistryValue value;
    if (uint32_t error = services->registry().hive().queryValue(key, text(name), value)) {
        return static_cast<int32_t>(error);
    }
    // Set before the data is copied, so a size query or a buffer that is too small still learns
    // the type.
    if (type)
        *type = value.type;
    return copyOut(value.data, data, size);
}

CEAPI int32_t RegSetValueExW(ceapi::Key key, const char16_t* name, uint32_t, uint32_t type,
                             const void* data, uint32_t size) {
    auto* services = enterServiceCall();
    if (!services)
        return kNoServices;
    // Null data is allowed with size 0 and stores an empty value, since the vector is then built
    // from an empty range.
    if (!data && size)
        return regerror::kInvalidParameter;
    const auto* bytes = static_cast<const uint8_t*>(data);
    return static_cast<int32_t>(services->registry().hive().setValue(
        key, text(name), type, std::vector<uint8_t>(bytes, bytes + size)));
}

CEAPI int32_t RegDeleteValueW(ceapi::Key key, const char16_t* name) {
    auto* services = enterServiceCall();
    if (!services)
        return kNoServices;
    return static_cast<int32_t>(services->registry().hive().deleteValue(key, text(name)));
}

CEAPI int32_t RegDeleteKeyW(ceapi::Key key, const char16_t* subKey) {
    auto* services = enterServiceCall();
    if (!services)
        return kNoServices;
    return static_cast<int32_t>(services->registry().hive().deleteKey(key, text(subKey)));
}

CEAPI int32_t RegEnumKeyExW(ceapi::Key key, uint32_t index, char16_t* name, uint32_t* nameLength,
                            uint32_t*, char16_t* keyClass, uint32_t* classLength,
                            ceapi::FileTime* lastWrite) {
    auto* services = enterServiceCall();
    if (!services)
        return kNoServices;
    std::u16string found;
    // The hive's error ends the call before any output is written, including when it rejects the
    // index.
    if (uint32_t error = services->registry().hive().enumKey(key, index, found)) {
        return static_cast<int32_t>(error);
    }
    // Keys are reported with an empty class. The terminator is written only if the caller's buffer
    // holds at least one unit.
    if (keyClass && classLength && *classLength)
        keyClass[0] = 0;
    if (classLength)
        *classLength = 0;
    if (lastWrite)
        *lastWrite = {};
    // Comes last, so a name buffer that is too small gives kErrorMoreData with the class and time
    // already filled in.
    return copyName(found, name, nameLength);
}

CEAPI int32_t RegEnumValueW(ceapi::Key key, uint32_t index, char16_t* name, uint32_t* nameLength,
                            uint32_t*, uint32_t* type, void* data, uint32_t* dataSize) {
    auto* services = enterServiceCall();
    if (!services)
        return kNoServices;
    RegistryValue value;
    if (uint32_t error = services->registry().hive().enumValue(key, index, value)) {
        return static_cast<int32_t>(error);
    }
    if (type)
        *type = value.type;
    int32_t nameResult = copyName(value.name, name, nameLength);
    // A name that does not fit ends the call before the data is looked at, leaving dataSize as the
    // caller set it. The caller has to enlarge the name buffer and repeat the same index to learn
    // the data size.
    if (nameResult)
        return nameResult;
    return copyOut(value.data, data, dataSize);
}

CEAPI int32_t RegQueryInfoKeyW(ceapi::Key key, char16_t* keyClass, uint32_t* classLength, uint32_t*,
                               uint32_t* subKeys, uint32_t* longestSubKey, uint32_t* longestClass,
                               uint32_t* values, uint32_t* longestValueName,
                               uint32_t* longestValueData, uint32_t* securityDescriptor,
                               ceapi::FileTime* lastWrite) {
    auto* services = enterServiceCall();
    if (!services)
        return kNoServices;
    // Filled by a single query, so the counts and lengths below come from one answer. Each output
    // is optional and skipped when null.
    RegistryKeyInfo info;
    if (uint32_t error = services->registry().hive().queryInfo(key, info)) {
        return static_cast<int32_t>(error);
    }
    if (keyClass && classLength && *classLength)
        keyClass[0] = 0;
    if (classLength)
        *classLength = 0;
    if (subKeys)
        *subKeys = info.subkeyCount;
    if (longestSubKey)
        *longestSubKey = info.longestSubkeyName;
    // Zero, in keeping with the empty class reported for keys.
    if (longestClass)
        *longestClass = 0;
    if (values)
        *values = info.valueCount;
    if (longestValueName)
        *longestValueName = info.longestValueName;
    if (longestValueData)
        *longestValueData = info.largestValueData;
    if (securityDescriptor)
        *securityDescriptor = 0;
    // No write time is supplied, so the caller gets a zeroed value instead of leftover memory.
    if (lastWrite)
        *lastWrite = {};
    return 0;
}

CEAPI int32_t RegFlushKey(ceapi::Key key) {
    auto* services = enterServiceCall();
    if (!services)
        return kNoServices;
    RegistryKeyInfo info;
    // Only tests that the key is valid; the details in info are not used.
    if (uint32_t error = services->registry().hive().queryInfo(key, info)) {
        return static_cast<int32_t>(error);
    }
    // flush takes no key, so the key decides only whether the request is accepted, not what is
    // saved.
    return services->registry().flush() ? 0 : kFlushFailed;
}
