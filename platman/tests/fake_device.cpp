/*
 * Serves the service's calls and the tests' own look-ups from one map in memory, keyed by the path
 * in small letters. Methods that touch the map or the launch list hold m_mutex and hand out
 * copies, so a test can look while the service works on another thread.
 */
#include "fake_device.h"

#include <fstream>
#include <iterator>

namespace kinglet::platman::testing {

std::u16string FakeDevice::Key(const std::u16string& path) {
    std::u16string key = path;
    // Folds A to Z only: "\KingletAgent.EXE" becomes "\kingletagent.exe", and other letters stay
    // as they are.
    for (char16_t& c : key)
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c - u'A' + u'a');
    return key;
}

std::optional<DeviceFileInformation> FakeDevice::FileInformation(const std::u16string& path) {
    std::lock_guard lock(m_mutex);
    auto found = m_files.find(Key(path));
    if (found == m_files.end())
        return std::nullopt;
    return found->second.information;
}

Status FakeDevice::StoreFile(const std::u16string& path, const std::filesystem::path& received,
                             const DeviceFileInformation& info, bool overwrite) {
    // The file is read before the lock is taken, so slow input holds up nobody.
    std::ifstream in(received, std::ios::binary);
    std::string content(std::istreambuf_iterator<char>(in), {});
    std::lock_guard lock(m_mutex);
    if (!overwrite && m_files.count(Key(path)))
        return kFileExists;
    m_files[Key(path)] = File{content, info};
    return kOk;
}

Status FakeDevice::Launch(const std::u16string& path, uint32_t* processId) {
    std::lock_guard lock(m_mutex);
    auto found = m_files.find(Key(path));
    if (found == m_files.end())
        return kFileNotFound;
    if (found->second.content.rfind("PROGRAM", 0) != 0)
        return kBadProgram;
    // Keeps the caller's spelling, not the key.
    m_launched.push_back(path);
    *processId = 0x1000 + static_cast<uint32_t>(m_launched.size());
    return kOk;
}

void FakeDevice::Put(const std::u16string& path, const std::string& content) {
    std::lock_guard lock(m_mutex);
    // The size follows the content; the times are 0.
    m_files[Key(path)] = File{content, {content.size(), 0, 0}};
}

std::optional<FakeDevice::File> FakeDevice::Get(const std::u16string& path) {
    std::lock_guard lock(m_mutex);
    auto found = m_files.find(Key(path));
    if (found == m_files.end())
        return std::nullopt;
    return found->second;
}

std::vector<std::u16string> FakeDevice::launched() {
    std::lock_guard lock(m_mutex);
    return m_launched;
}

} // namespace kinglet::platman::testing
