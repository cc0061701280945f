#include "kinglet/emulator/services/registry/registry_hive.h"

#include "kinglet/protocol/text.h"

#include <algorithm>
#include <cstring>

namespace kinglet::emulator {

// A node is owned by its parent's subkeys (or by m_roots) and by each open handle. Names are
// compared with EqualsDeviceName, and both lists keep insertion order, which is also the
// enumeration order.
struct RegistryHive::Key {
    std::u16string name;
    Key* parent = nullptr;
    bool deleted = false;
    std::vector<RegistryValue> values;
    std::vector<std::shared_ptr<Key>> subkeys;

    std::shared_ptr<Key> findChild(std::u16string_view childName) const {
        for (const auto& child : subkeys) {
            if (protocol::EqualsDeviceName(child->name, childName))
                return child;
        }
        return nullptr;
    }
    // The pointer goes into the values vector, so use it before the lock is released or a value is
    // added or removed.
    RegistryValue* findValue(std::u16string_view valueName) {
        for (auto& value : values) {
            if (protocol::EqualsDeviceName(value.name, valueName))
                return &value;
        }
        return nullptr;
    }
    // Marks the whole subtree, so handles open on keys further down fail as well.
    void markDeleted() {
        deleted = true;
        for (auto& child : subkeys)
            child->markDeleted();
    }
};

namespace {

// Empty parts are dropped, so a leading, doubled or trailing backslash does not matter: \A\\B
// gives A and B. The views point into path, which must outlive them.
std::vector<std::u16string_view> splitPath(std::u16string_view path) {
    std::vector<std::u16string_view> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find(u'\\', start);
        if (end == std::u16string_view::npos)
            end = path.size();
        if (end > start)
            parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

} // namespace

// One table serves clear(), the name lookup and the order in which saveRegistryText() writes the
// roots.
const std::vector<std::pair<uint32_t, std::u16string>>& registryRootNames() {
    static const std::vector<std::pair<uint32_t, std::u16string>> names = {
        {kHkeyLocalMachine, u"HKEY_LOCAL_MACHINE"},
        {kHkeyCurrentUser, u"HKEY_CURRENT_USER"},
        {kHkeyClassesRoot, u"HKEY_CLASSES_ROOT"},
        {kHkeyUsers, u"HKEY_USERS"},
    };
    return names;
}

std::optional<uint32_t> registryRootFromName(std::u16string_view name) {
    for (const auto& [root, rootName] : registryRootNames()) {
        if (protocol::EqualsDeviceName(rootName, name))
            return root;
    }
    return std::nullopt;
}

RegistryHive::RegistryHive() {
    clear();
}
RegistryHive::~RegistryHive() = default;

// Builds fresh, empty roots; the constructor uses it for the first set. Handles stay in m_handles,
// but the marked nodes make them report kKeyDeleted instead of reaching the new tree, and they
// must still be closed.
void RegistryHive::clear() {
    std::lock_guard lock(m_mutex);
    for (auto& [root, key] : m_roots)
        key->markDeleted();
    m_roots.clear();
    for (const auto& [root, name] : registryRootNames()) {
        auto key = std::make_shared<Key>();
        key->name = name;
        m_roots[root] = key;
    }
}

// Call with m_mutex held. Roots are looked up before handles; a null result comes with a nonzero
// error, either kInvalidHandle or kKeyDeleted.
RegistryHive::Key* RegistryHive::resolveLocked(uint32_t handleOrRoot, uint32_t& error) const {
    error = 0;
    if (auto root = m_roots.find(handleOrRoot); root != m_roots.end())
        return root->second.get();
    auto handle = m_handles.find(handleOrRoot);
    if (handle == m_handles.end()) {
        error = regerror::kInvalidHandle;
        return nullptr;
    }
    if (handle->second->deleted) {
        error = regerror::kKeyDeleted;
        return nullptr;
    }
    return handle->second.get();
}

// Each open gets a new number, even for a node that is already open, so each handle needs its own
// closeKey().
uint32_t RegistryHive::handleForLocked(std::shared_ptr<Key> key) {
    uint32_t handle = m_nextHandle;
    m_nextHandle += 4;
    m_handles[handle] = std::move(key);
    return handle;
}

uint32_t RegistryHive::openKey(uint32_t parent, std::u16string_view path, uint32_t& handle) {
    std::lock_guard lock(m_mutex);
    uint32_t error = 0;
    Key* key = resolveLocked(parent, error);
    if (!key)
        return error;
    std::shared_ptr<Key> current;
    for (auto part : splitPath(path)) {
        current = key->findChild(part);
        if (!current)
            return regerror::kFileNotFound;
        key = current.get();
    }
    if (!current) {
        // The parent itself: share its node.
        if (auto root = m_roots.find(parent); root != m_roots.end()) {
            current = root->second;
        } else {
            // at() finds the entry because resolveLocked() has just accepted parent and it was not
            // a root.
            current = m_handles.at(parent);
        }
    }
    handle = handleForLocked(std::move(current));
    return 0;
}

// Creates each part of the path that is missing. With A present, A\B\C adds B and C, and *created
// becomes true if at least one part was new. The handle is written only on success.
uint32_t RegistryHive::createKey(uint32_t parent, std::u16string_view path, uint32_t& handle,
                                 bool* created) {
    if (created)
        *created = false;
    auto parts = splitPath(path);
    // Delegated before the lock is taken, because openKey() locks m_mutex itself.
    if (parts.empty())
        return openKey(parent, path, handle);
    std::lock_guard lock(m_mutex);
    uint32_t error = 0;
    Key* key = resolveLocked(parent, error);
    if (!key)
        return error;
    std::shared_ptr<Key> current;
    for (auto part : parts) {
        current = key->findChild(part);
        if (!current) {
            current = std::make_shared<Key>();
            current->name = std::u16string(part);
            current->parent = key;
            key->subkeys.push_back(current);
            if (created)
                *created = true;
        }
        key = current.get();
    }
    handle = handleForLocked(std::move(current));
    return 0;
}

uint32_t RegistryHive::closeKey(uint32_t handle) {
    std::lock_guard lock(m_mutex);
    if (m_roots.count(handle))
        return 0; // closing a root is allowed and does nothing
    // Works for a deleted key too, and may free the node if this was its last owner. Closing the
    // same handle twice gives kInvalidHandle.
    return m_handles.erase(handle) ? 0 : regerror::kInvalidHandle;
}

// Removes the key with its whole subtree. An empty path is refused, so a key cannot be deleted
// through its own handle alone.
uint32_t RegistryHive::deleteKey(uint32_t parent, std::u16string_view path) {
    auto parts = splitPath(path);
    if (parts.empty())
        return regerror::kInvalidParameter;
    std::lock_guard lock(m_mutex);
    uint32_t error = 0;
    Key* key = resolveLocked(parent, error);
    if (!key)
        return error;
    // Stops one part short to reach the parent: for A\B\C it walks A and B, and C is then searched
    // among the children of B.
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        auto child = key->findChild(parts[i]);
        if (!child)
            return regerror::kFileNotFound;
        key = child.get();
    }
    auto& siblings = key->subkeys;
    auto it = std::find_if(siblings.begin(), siblings.end(), [&](const auto& child) {
        return protocol::EqualsDeviceName(child->name, parts.back());
    });
    if (it == siblings.end())
        return regerror::kFileNotFound;
    (*it)->markDeleted();
    siblings.erase(it);
    return 0;
}

// Replacing a value keeps its position and the spelling of its name; a new one goes to the end.
uint32_t RegistryHive::setValue(uint32_t keyHandle, std::u16string_view name, uint32_t type,
                                std::vector<uint8_t> data) {
    std::lock_guard lock(m_mutex);
    uint32_t error = 0;
    Key* key = resolveLocked(keyHandle, error);
    if (!key)
        return error;
    if (auto* existing = key->findValue(name)) {
        existing->type = type;
        existing->data = std::move(data);
    } else {
        key->values.push_back({std::u16string(name), type, std::move(data)});
    }
    return 0;
}

uint32_t RegistryHive::queryValue(uint32_t keyHandle, std::u16string_view name,
                                  RegistryValue& value) const {
    std::lock_guard lock(m_mutex);
    uint32_t error = 0;
    Key* key = resolveLocked(keyHandle, error);
    if (!key)
        return error;
    const auto* found = key->findValue(name);
    if (!found)
        return regerror::kFileNotFound;
    value = *found;
    return 0;
}

uint32_t RegistryHive::deleteValue(uint32_t keyHandle, std::u16string_view name) {
    std::lock_guard lock(m_mutex);
    uint32_t error = 0;
    Key* key = resolveLocked(keyHandle, error);
    if (!key)
        return error;
    auto it = std::find_if(key->values.begin(), key->values.end(), [&](const auto& value) {
        return protocol::EqualsDeviceName(value.name, name);
    });
    if (it == key->values.end())
        return regerror::kFileNotFound;
    // Later values move down by one index, so a caller that deletes while enumerating upwards
    // would skip one.
    key->values.erase(it);
    return 0;
}

// Indexes start at 0 and end with kNoMoreItems. Each call locks separately, so changes in between
// can shift the positions.
uint32_t RegistryHive::enumKey(uint32_t keyHandle, uint32_t index, std::u16string& name) const {
    std::lock_guard lock(m_mutex);
    uint32_t error = 0;
    Key* key = resolveLocked(keyHandle, error);
    if (!key)
        return error;
    if (index >= key->subkeys.size())
        return regerror::kNoMoreItems;
    name = key->subkeys[index]->name;
    return 0;
}

uint32_t RegistryHive::enumValue(uint32_t keyHandle, uint32_t index, RegistryValue& value) const {
    std::lock_guard lock(m_mutex);
    uint32_t error = 0;
    Key* key = resolveLocked(keyHandle, error);
    if (!key)
        return error;
    if (index >= key->values.size())
        return regerror::kNoMoreItems;
    value = key->values[index];
    return 0;
}

// Name lengths are in UTF-16 units without a terminator, data sizes in bytes. A key without
// entries gives zeros.
uint32_t RegistryHive::queryInfo(uint32_t keyHandle, RegistryKeyInfo& info) const {
    std::lock_guard lock(m_mutex);
    uint32_t error = 0;
    Key* key = resolveLocked(keyHandle, error);
    if (!key)
        return error;
    info = {};
    info.subkeyCount = static_cast<uint32_t>(key->subkeys.size());
    for (const auto& child : key->subkeys) {
        info.longestSubkeyName =
            std::max(info.longestSubkeyName, static_cast<uint32_t>(child->name.size()));
    }
    info.valueCount = static_cast<uint32_t>(key->values.size());
    for (const auto& value : key->values) {
        info.longestValueName =
            std::max(info.longestValueName, static_cast<uint32_t>(value.name.size()));
        info.largestValueData =
            std::max(info.largestValueData, static_cast<uint32_t>(value.data.size()));
    }
    return 0;
}

// Counts handles on deleted keys too; the root constants are not in m_handles.
size_t RegistryHive::openHandleCount() const {
    std::lock_guard lock(m_mutex);
    return m_handles.size();
}

void RegistryHive::setValueAt(uint32_t root, std::u16string_view path, std::u16string_view name,
                              uint32_t type, std::vector<uint8_t> data) {
    uint32_t key = 0;
    if (createKey(root, path, key) != 0)
        return;
    setValue(key, name, type, std::move(data));
    closeKey(key);
}

std::optional<RegistryValue> RegistryHive::valueAt(uint32_t root, std::u16string_view path,
                                                   std::u16string_view name) const {
    auto* self = const_cast<RegistryHive*>(this);
    uint32_t key = 0;
    if (self->openKey(root, path, key) != 0)
        return std::nullopt;
    RegistryValue value;
    uint32_t error = queryValue(key, name, value);
    self->closeKey(key);
    if (error != 0)
        return std::nullopt;
    return value;
}

void RegistryHive::setString(uint32_t root, std::u16string_view path, std::u16string_view name,
                             std::u16string_view text) {
    setValueAt(root, path, name, regtype::kString, registryStringData(text));
}

void RegistryHive::setDword(uint32_t root, std::u16string_view path, std::u16string_view name,
                            uint32_t number) {
    setValueAt(root, path, name, regtype::kDword, registryDwordData(number));
}

std::optional<std::u16string> RegistryHive::getString(uint32_t root, std::u16string_view path,
                                                      std::u16string_view name) const {
    auto value = valueAt(root, path, name);
    if (!value || (value->type != regtype::kString && value->type != regtype::kExpandString))
        return std::nullopt;
    return registryDataAsString(value->data);
}

std::optional<uint32_t> RegistryHive::getDword(uint32_t root, std::u16string_view path,
                                               std::u16string_view name) const {
    auto value = valueAt(root, path, name);
    if (!value || value->type != regtype::kDword || value->data.size() < 4)
        return std::nullopt;
    uint32_t number = 0;
    std::memcpy(&number, value->data.data(), 4);
    return number;
}

std::vector<std::u16string> RegistryHive::subkeyNames(uint32_t root,
                                                      std::u16string_view path) const {
    auto* self = const_cast<RegistryHive*>(this);
    std::vector<std::u16string> names;
    uint32_t key = 0;
    if (self->openKey(root, path, key) != 0)
        return names;
    std::u16string name;
    // Any error ends the loop, not just kNoMoreItems, so a key deleted meanwhile gives the names
    // read so far.
    for (uint32_t i = 0; enumKey(key, i, name) == 0; ++i)
        names.push_back(name);
    self->closeKey(key);
    return names;
}

// Copies the tree of one root under a single lock, so the result is consistent. Paths are relative
// to the root, whose own path is empty.
std::vector<RegistryHive::KeyView> RegistryHive::snapshot(uint32_t root) const {
    std::lock_guard lock(m_mutex);
    std::vector<KeyView> out;
    auto rootIt = m_roots.find(root);
    if (rootIt == m_roots.end())
        return out;
    // Depth-first, a key before its subkeys, siblings in enumeration order.
    std::vector<std::pair<const Key*, std::u16string>> stack = {{rootIt->second.get(), u""}};
    while (!stack.empty()) {
        auto [key, path] = stack.back();
        stack.pop_back();
        out.push_back({path, key->values});
        // Pushed in reverse because the stack returns the last entry first. With A (holding B) and
        // C under the root, C and A are pushed, A is popped, B goes on top, and the output is
        // root, A, A\B, C.
        for (auto it = key->subkeys.rbegin(); it != key->subkeys.rend(); ++it) {
            stack.emplace_back(it->get(), path.empty() ? (*it)->name : path + u"\\" + (*it)->name);
        }
    }
    return out;
}

// The extra unit stays zero and becomes the terminator, so "On" takes 6 bytes.
std::vector<uint8_t> registryStringData(std::u16string_view text) {
    std::vector<uint8_t> data((text.size() + 1) * 2, 0);
    std::memcpy(data.data(), text.data(), text.size() * 2);
    return data;
}

std::vector<uint8_t> registryDwordData(uint32_t number) {
    std::vector<uint8_t> data(4);
    std::memcpy(data.data(), &number, 4);
    return data;
}

// Stops at the first zero unit, so a multi-string gives only its first string. A missing
// terminator is accepted, and an odd last byte is left out by the division.
std::u16string registryDataAsString(const std::vector<uint8_t>& data) {
    std::u16string text(data.size() / 2, u'\0');
    std::memcpy(text.data(), data.data(), text.size() * 2);
    if (auto end = text.find(u'\0'); end != std::u16string::npos)
        text.resize(end);
    return text;
}

} // namespace kinglet::emulator
