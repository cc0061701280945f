/*
 * Hosts an emulated device inside the test process and offers it through a connection service.
 * Start prepares the storage folder and token file, then starts the service, which calls
 * HostedDevice for file queries, uploads and launches. HostedDevice maps device paths through an
 * object store on the host's storage folder and starts programs with the host's loader. StoreEntry
 * gives the desktop side the address and token file it needs to connect. The destructor stops the
 * service before the device's threads, since requests can start programs.
 */
#include "in_process_device.h"

#include "device_host.h"
#include "kinglet/emulator/core/loader.h"
#include "kinglet/emulator/services/storage/object_store.h"
#include "kinglet/platman/connection_service.h"

#include <dlfcn.h>
#include <fstream>

namespace kinglet::link::testing {
namespace {

namespace fs = std::filesystem;

// The device as the connection service sees it: files in its object store,
// programs started by its loader.
class HostedDevice final : public platman::DeviceFacade {
public:
    // The store works on the host's own storage folder, so files written there directly and files
    // received through the service are seen alike. The host is held by reference and must outlive
    // this object.
    HostedDevice(device::testing::DeviceHost& host, platman::DeviceInformation information)
        : m_host(host), m_store(host.storage(), ""), m_information(information) {}

    platman::DeviceInformation Information() override { return m_information; }
    bool Reachable() override { return true; }

    std::optional<platman::DeviceFileInformation>
    FileInformation(const std::u16string& path) override {
        const auto entry = m_store.find(path);
        // A folder counts as no file, so asking for one gives the same empty answer as a missing
        // path.
        if (!entry || entry->directory)
            return std::nullopt;
        platman::DeviceFileInformation information;
        // The size comes in two 32-bit halves. Widening before the shift keeps the high one: high
        // 1 and low 5 give 4294967301.
        information.size = (uint64_t{entry->data.sizeHigh} << 32) | entry->data.sizeLow;
        information.attributes = entry->data.attributes;
        return information;
    }

    platman::Status StoreFile(const std::u16string& path, const fs::path& received,
                              const platman::DeviceFileInformation&, bool overwrite) override {
        if (!overwrite && m_store.find(path))
            return platman::kFileExists;
        fs::path hostPath;
        // A nonzero result is a Win32 error code, passed on as a status; hostPath is used only
        // after zero.
        if (const uint32_t error = m_store.hostPathForWrite(path, false, hostPath))
            return platman::FromWin32(error);
        // With an error_code the copy reports failure instead of throwing, and whatever the cause,
        // the caller sees access denied.
        std::error_code failed;
        fs::copy_file(received, hostPath, fs::copy_options::overwrite_existing, failed);
        return failed ? platman::kAccessDenied : platman::kOk;
    }

    platman::Status Launch(const std::u16string& path, uint32_t* processId) override {
        const auto entry = m_store.find(path);
        if (!entry || entry->directory)
            return platman::kFileNotFound;
        const auto launched = m_host.runtime().loader().launch(entry->devicePath, u"", false);
        // The caller may pass null when it does not want the id. It is written before the error is
        // examined, so it means something only when the status is success.
        if (processId)
            *processId = launched.processId;
        return launched.error ? platman::FromWin32(launched.error) : platman::kOk;
    }

private:
    device::testing::DeviceHost& m_host;
    emulator::ObjectStore m_store;
    platman::DeviceInformation m_information;
};

// The same text goes to the service options and into the token file, so a client that reads the
// file presents what the service expects.
constexpr char kToken[] = "link-end-to-end";

} // namespace

// Member order matters: host is built before device, which refers to it, and destruction runs in
// reverse, so the service goes first and the host last.
struct InProcessDevice::Parts {
    Parts(uint16_t osMajor, uint16_t osMinor)
        : host(osMajor), device(host, {5, 2577, 4, osMajor, osMinor}) {}
    device::testing::DeviceHost host;
    HostedDevice device;
    platman::ConnectionService service;
    fs::path tokenFile;
};

std::unique_ptr<InProcessDevice> InProcessDevice::Start(uint16_t osMajor, uint16_t osMinor,
                                                        bool hasToolhelp,
                                                        const fs::path& tokenFolder) {
    // Calls of the device services that the core alone lacks fail as not
    // implemented; opened behind the device library, whose own calls come first.
    static void* const absentServices =
        ::dlopen(KINGLET_ABSENT_SERVICES_PATH, RTLD_NOW | RTLD_GLOBAL);
    // The handle is static, so the library is loaded once per process, and a failed load makes
    // every later Start return null as well.
    if (!absentServices)
        return nullptr;
    // The constructor is private, so make_unique cannot be used. From here on an early return runs
    // the destructor, which accepts a device without parts.
    std::unique_ptr<InProcessDevice> device(new InProcessDevice);
    device->m_parts = std::make_unique<Parts>(osMajor, osMinor);
    Parts& parts = *device->m_parts;
    const fs::path storage = parts.host.storage();
    std::error_code failed;
    // The device's transport library, as a device has it in its ROM.
    fs::copy_file(KINGLET_CETLSTUB_PATH, storage / "CETLSTUB.DLL", failed);
    if (!hasToolhelp)
        fs::remove(storage / "Windows" / "toolhelp.dll", failed);
    parts.tokenFile = tokenFolder / "in-process.token";
    std::ofstream(parts.tokenFile) << kToken;
    platman::ConnectionServiceOptions options;
    options.token = kToken;
    options.log = [](std::string_view) {};
    if (failed || platman::Failed(parts.service.Start(parts.device, options)))
        return nullptr;
    return device;
}

InProcessDevice::~InProcessDevice() {
    if (!m_parts)
        return;
    // Stopped first so that no request reaches the device while its threads are being ended; the
    // parts are freed after both steps.
    m_parts->service.Stop();
    m_parts->host.runtime().stopAllThreads(2000);
}

std::string InProcessDevice::StoreEntry(const std::string& name) const {
    // The address is asked of the running service, so this is valid only on a device that Start
    // returned.
    return R"({"name": ")" + name + R"(", "address": ")" + m_parts->service.address() +
           R"(", "tokenFile": ")" + m_parts->tokenFile.string() + R"("})";
}

} // namespace kinglet::link::testing
