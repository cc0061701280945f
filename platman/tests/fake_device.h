// A device for the connection service's tests: an object store in memory
// (case-insensitive paths), a power switch, and a record of launches.
#pragma once

#include "kinglet/platman/connection_service.h"

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace kinglet::platman::testing {

class FakeDevice : public DeviceFacade {
public:
    struct File {
        std::string content;
        DeviceFileInformation information;
    };

    DeviceInformation Information() override { return information; }
    bool Reachable() override { return reachable; }
    std::optional<DeviceFileInformation> FileInformation(const std::u16string& path) override;
    Status StoreFile(const std::u16string& path, const std::filesystem::path& received,
                     const DeviceFileInformation& info, bool overwrite) override;
    // Files whose content starts with "PROGRAM" count as device programs.
    Status Launch(const std::u16string& path, uint32_t* processId) override;

    void Put(const std::u16string& path, const std::string& content);
    std::optional<File> Get(const std::u16string& path);
    std::vector<std::u16string> launched();

    DeviceInformation information{5, 2577, 4, 5, 0};
    bool reachable = true;

private:
    static std::u16string Key(const std::u16string& path);
    std::mutex m_mutex;
    std::map<std::u16string, File> m_files;
    std::vector<std::u16string> m_launched;
};

} // namespace kinglet::platman::testing
