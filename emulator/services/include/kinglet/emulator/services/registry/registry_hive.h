#pragma once
// The device's registry: four root keys, each a tree of keys whose names
// compare without regard to case, holding typed values. Subkeys and values
// enumerate in the order they were created, which is stable across a flush
// and a reboot because the saved text keeps that order.
//
// Keys are reached through handles, as on the platform. A handle stays valid
// until closed; a key deleted under an open handle makes that handle fail
// with error 1018. Every operation returns a platform error code (0 success).

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kinglet::emulator {

inline constexpr uint32_t kHkeyClassesRoot = 0x80000000;
inline constexpr uint32_t kHkeyCurrentUser = 0x80000001;
inline constexpr uint32_t kHkeyLocalMachine = 0x80000002;
inline constexpr uint32_t kHkeyUsers = 0x80000003;

namespace regtype {
inline constexpr uint32_t kNone = 0;
inline constexpr uint32_t kString = 1;
inline constexpr uint32_t kExpandString = 2;
inline constexpr uint32_t kBinary = 3;
inline constexpr uint32_t kDword = 4;
inline constexpr uint32_t kMultiString = 7;
} // namespace regtype

namespace regerror {
inline constexpr uint32_t kFileNotFound = 2;
inline constexpr uint32_t kAccessDenied = 5;
inline constexpr uint32_t kInvalidHandle = 6;
inline constexpr uint32_t kInvalidParameter = 87;
inline constexpr uint32_t kMoreData = 234;
inline constexpr uint32_t kNoMoreItems = 259;
inline constexpr uint32_t kKeyDeleted = 1018;
} // namespace regerror

struct RegistryValue {
    std::u16string name; // empty: the key's unnamed value
    uint32_t type = regtype::kNone;
    std::vector<uint8_t> data;
};

struct RegistryKeyInfo {
    uint32_t subkeyCount = 0;
    uint32_t longestSubkeyName = 0; // characters, without terminator
    uint32_t valueCount = 0;
    uint32_t longestValueName = 0; // characters, without terminator
    uint32_t largestValueData = 0; // bytes
};

// Roots in the order the text format names them.
const std::vector<std::pair<uint32_t, std::u16string>>& registryRootNames();
std::optional<uint32_t> registryRootFromName(std::u16string_view name);

class RegistryHive {
public:
    RegistryHive();
    ~RegistryHive();
    RegistryHive(const RegistryHive&) = delete;
    RegistryHive& operator=(const RegistryHive&) = delete;

    // Keys are named by a parent (a root value or an open handle) and a path of
    // names separated by '\'. An empty path opens the parent itself again.
    uint32_t openKey(uint32_t parent, std::u16string_view path, uint32_t& handle);
    uint32_t createKey(uint32_t parent, std::u16string_view path, uint32_t& handle,
                       bool* created = nullptr);
    uint32_t closeKey(uint32_t handle);
    // Deletes the subkey and everything below it.
    uint32_t deleteKey(uint32_t parent, std::u16string_view path);

    uint32_t setValue(uint32_t key, std::u16string_view name, uint32_t type,
                      std::vector<uint8_t> data);
    uint32_t queryValue(uint32_t key, std::u16string_view name, RegistryValue& value) const;
    uint32_t deleteValue(uint32_t key, std::u16string_view name);

    // Index-based enumeration; kNoMoreItems past the end.
    uint32_t enumKey(uint32_t key, uint32_t index, std::u16string& name) const;
    uint32_t enumValue(uint32_t key, uint32_t index, RegistryValue& value) const;
    uint32_t queryInfo(uint32_t key, RegistryKeyInfo& info) const;

    // Conveniences for the services that keep their state in the registry.
    void setString(uint32_t root, std::u16string_view path, std::u16string_view name,
                   std::u16string_view text);
    void setDword(uint32_t root, std::u16string_view path, std::u16string_view name,
                  uint32_t number);
    std::optional<std::u16string> getString(uint32_t root, std::u16string_view path,
                                            std::u16string_view name) const;
    std::optional<uint32_t> getDword(uint32_t root, std::u16string_view path,
                                     std::u16string_view name) const;
    std::vector<std::u16string> subkeyNames(uint32_t root, std::u16string_view path) const;

    // Drops every key (open handles then fail) and starts over with empty roots.
    void clear();
    size_t openHandleCount() const;

    // A walk over every key below a root, parents before children, for saving.
    struct KeyView {
        std::u16string path; // below the root, '\' separated; empty for the root
        std::vector<RegistryValue> values;
    };
    std::vector<KeyView> snapshot(uint32_t root) const;

private:
    struct Key;
    Key* resolveLocked(uint32_t handleOrRoot, uint32_t& error) const;
    uint32_t handleForLocked(std::shared_ptr<Key> key);
    // The conveniences' one value: set under a key created for it, or read
    // (no value when the key or the value is missing).
    void setValueAt(uint32_t root, std::u16string_view path, std::u16string_view name,
                    uint32_t type, std::vector<uint8_t> data);
    std::optional<RegistryValue> valueAt(uint32_t root, std::u16string_view path,
                                         std::u16string_view name) const;

    mutable std::mutex m_mutex;
    std::map<uint32_t, std::shared_ptr<Key>> m_roots;
    std::map<uint32_t, std::shared_ptr<Key>> m_handles;
    uint32_t m_nextHandle = 0x00001004;
};

// Values as stored: UTF-16 text with its terminator, little-endian numbers.
std::vector<uint8_t> registryStringData(std::u16string_view text);
std::vector<uint8_t> registryDwordData(uint32_t number);
std::u16string registryDataAsString(const std::vector<uint8_t>& data);

} // namespace kinglet::emulator
