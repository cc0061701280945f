#include "in_process_device.h"

#include <dlfcn.h>

#include <filesystem>

#include "desktop/connection.h"
#include "device_host.h"
#include "kinglet/device/loader.h"
#include "kinglet/platman/connection_service.h"
#include "kinglet/platman/guid.h"
#include "stream_channel.h"
#include "wire/socket.h"

namespace kinglet::agent::testing {
namespace {

namespace fs = std::filesystem;

// The connection service only pairs streams here: files and launches go
// through the device's own loader.
class StreamOnlyDevice final : public platman::DeviceFacade {
public:
    explicit StreamOnlyDevice(uint32_t osMajor) : osMajor_(osMajor) {}
    platman::DeviceInformation Information() override {
        // The core's kernels: CE 4.20 and CE 5.00.
        return {5, 2577, 4, static_cast<uint16_t>(osMajor_),
                static_cast<uint16_t>(osMajor_ >= 5 ? 0 : 20)};
    }
    bool Reachable() override { return true; }
    std::optional<platman::DeviceFileInformation> FileInformation(const std::u16string&) override {
        return std::nullopt;
    }
    platman::Status StoreFile(const std::u16string&, const fs::path&,
                              const platman::DeviceFileInformation&, bool) override {
        return platman::kAccessDenied;
    }
    platman::Status Launch(const std::u16string&, uint32_t*) override { return platman::kBadProgram; }

private:
    uint32_t osMajor_;
};

}  // namespace

struct InProcessDevice::Parts {
    explicit Parts(uint32_t os) : host(os), facade(os), osMajor(os) {}

    device::testing::DeviceHost host;
    StreamOnlyDevice facade;
    platman::ConnectionService service;
    platman::Ref<platman::IConnection> connection;
    platman::Ref<platman::IStream> stream;
    std::unique_ptr<AgentClient> client;
    uint32_t osMajor;
};

std::unique_ptr<InProcessDevice> InProcessDevice::Open(uint32_t osMajor, const std::string& flavour,
                                                       std::string* error) {
    // The services the core does not offer yet, behind the device's own calls.
    static void* const absentServices = ::dlopen(KINGLET_ABSENT_SERVICES_PATH, RTLD_NOW | RTLD_GLOBAL);
    if (absentServices == nullptr) {
        *error = std::string("cannot open the absent services: ") + ::dlerror();
        return nullptr;
    }
    std::unique_ptr<InProcessDevice> device(new InProcessDevice);
    device->flavour_ = flavour;
    device->parts_ = std::make_unique<Parts>(osMajor);
    Parts& parts = *device->parts_;
    const fs::path arch = fs::path(KINGLET_TEST_BIN_DIR) / "arch" / flavour;
    const fs::path storage = parts.host.storage();
    std::error_code failed;
    fs::copy_file(arch / "kingletagent.exe", storage / "kingletagent.exe", failed);
    if (!failed) {
        fs::copy_file(KINGLET_CETLSTUB_PATH, storage / "CETLSTUB.DLL", failed);
    }
    if (!failed && fs::exists(arch / "kinglethelper.dll")) {
        device->helperDeployed_ = true;
        fs::copy_file(arch / "kinglethelper.dll", storage / "kinglethelper.dll", failed);
    }
    if (failed) {
        *error = "cannot stock the device: " + failed.message();
        return nullptr;
    }
    platman::ConnectionServiceOptions options;
    options.token = "agent-test";
    options.log = [](std::string_view) {};
    platman::Endpoint endpoint;
    if (platman::Failed(parts.service.Start(parts.facade, options)) ||
        !platman::ParseEndpoint(parts.service.address(), &endpoint) ||
        platman::Failed(platman::Connection::Open(endpoint, options.token, parts.connection.Put()))) {
        *error = "no connection service";
        return nullptr;
    }
    return device;
}

InProcessDevice::~InProcessDevice() {
    if (parts_) {
        CloseStream();
        parts_->connection = {};
        parts_->service.Stop();
        parts_->host.runtime().stopAllThreads(2000);
    }
}

bool InProcessDevice::StartAgent(std::string* error) {
    CloseStream();
    auto launched = parts_->host.runtime().loader().launch(u"\\kingletagent.exe", u"", false);
    if (launched.error != 0) {
        *error = "the loader cannot launch the agent: error " + std::to_string(launched.error);
        return false;
    }
    platman::IStream* stream = nullptr;
    if (platman::Failed(
            parts_->connection->CreateStream(platman::KingletStreamId(), 0, 0, &stream))) {
        *error = "the agent opened no stream";
        return false;
    }
    parts_->stream = platman::Ref<platman::IStream>::Adopt(stream);
    parts_->client = std::make_unique<AgentClient>(StreamChannel(&parts_->stream));
    return true;
}

AgentClient& InProcessDevice::client() { return *parts_->client; }

void InProcessDevice::CloseStream() {
    if (parts_->stream.get() != nullptr) {
        parts_->stream->Close();
        parts_->stream = {};
    }
}

platman::DeviceInformation InProcessDevice::information() const {
    return parts_->facade.Information();
}

}  // namespace kinglet::agent::testing
