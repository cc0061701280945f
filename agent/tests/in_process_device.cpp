#include "in_process_device.h"

#include "desktop/connection.h"
#include "kinglet/emulator/core/loader.h"
#include "kinglet/emulator/core/profile_facts.h"
#include "kinglet/emulator/core/runtime.h"
#include "kinglet/emulator/profiles/device.h"
#include "kinglet/emulator/profiles/profile.h"
#include "kinglet/emulator/services/storage/object_store.h"
#include "kinglet/platman/connection_service.h"
#include "kinglet/platman/guid.h"
#include "stream_channel.h"
#include "wire/socket.h"

#if KINGLET_HAVE_ARM_CODE
#include "kinglet/emulator/arm_code/thread_code.h"
#endif

#include <dlfcn.h>
#include <filesystem>

namespace kinglet::agent::testing {
namespace {

namespace fs = std::filesystem;

// The connection service only pairs streams here: files and launches go
// through the device's own loader.
class StreamOnlyDevice final : public platman::DeviceFacade {
public:
    explicit StreamOnlyDevice(const device::DeviceFacts& facts) : m_facts(facts) {}
    // The versions are narrowed to 16 bits, the width of the information record's fields.
    platman::DeviceInformation Information() override {
        return {m_facts.processorArchitecture, m_facts.processorType, m_facts.processorLevel,
                static_cast<uint16_t>(m_facts.osMajor), static_cast<uint16_t>(m_facts.osMinor)};
    }
    bool Reachable() override { return true; }
    // Every path counts as absent, and storing and launching below are refused, so a test that
    // tries to deploy through the connection fails at once.
    std::optional<platman::DeviceFileInformation> FileInformation(const std::u16string&) override {
        return std::nullopt;
    }
    platman::Status StoreFile(const std::u16string&, const fs::path&,
                              const platman::DeviceFileInformation&, bool) override {
        return platman::kAccessDenied;
    }
    platman::Status Launch(const std::u16string&, uint32_t*) override {
        return platman::kBadProgram;
    }

private:
    device::DeviceFacts m_facts;
};

// mkdtemp replaces the X characters in place, so the pattern has to be a writable array. The path
// copies the text before the array goes out of scope.
fs::path FreshStorage() {
    char pattern[] = "/tmp/kinglet-agent-store-XXXXXX";
    return mkdtemp(pattern);
}

// The object store: tool-help in "\windows", the agent, its helper (when
// built) and the transport in "\".
bool Stock(const fs::path& storage, const std::string& flavour, bool* helper, std::string* error) {
    const fs::path arch = fs::path(KINGLET_TEST_BIN_DIR) / "arch" / flavour;
    // One error code runs through all the steps: each step is taken only while it is clear, so the
    // message at the end belongs to the first failure.
    std::error_code failed;
    fs::create_directories(storage / "Windows", failed);
    if (!failed)
        fs::copy_file(KINGLET_TOOLHELP_DLL, storage / "Windows" / "toolhelp.dll", failed);
    if (!failed)
        fs::copy_file(arch / "kingletagent.exe", storage / "kingletagent.exe", failed);
    if (!failed)
        fs::copy_file(KINGLET_CETLSTUB_PATH, storage / "CETLSTUB.DLL", failed);
    *helper = fs::exists(arch / "kinglethelper.dll");
    // A helper that was not built is skipped without an error, and *helper tells the caller so.
    if (!failed && *helper) {
        fs::copy_file(arch / "kinglethelper.dll", storage / "kinglethelper.dll", failed);
    }
    if (failed) {
        *error = "cannot stock the device: " + failed.message();
        return false;
    }
    return true;
}

} // namespace

// Members are destroyed in reverse order, so the declaration order matters: the runtime goes
// before the store and the booted device it refers to, and the service goes before its facade.
struct InProcessDevice::Parts {
    std::unique_ptr<emulator::Device> booted;
    fs::path storage;
    std::unique_ptr<emulator::ObjectStore> store; // RAM files alone: no services run
    std::unique_ptr<device::Runtime> runtime;
    std::unique_ptr<StreamOnlyDevice> facade;
    platman::ConnectionService service;
    platman::Ref<platman::IConnection> connection;
    platman::Ref<platman::IStream> stream;
    std::unique_ptr<AgentClient> client;
};

std::unique_ptr<InProcessDevice> InProcessDevice::Open(const std::string& profileName,
                                                       std::string* error) {
    // The services the core does not offer yet, behind the device's own calls.
    static void* const absentServices =
        ::dlopen(KINGLET_ABSENT_SERVICES_PATH, RTLD_NOW | RTLD_GLOBAL);
    if (absentServices == nullptr) {
        *error = std::string("cannot open the absent services: ") + ::dlerror();
        return nullptr;
    }
    std::unique_ptr<InProcessDevice> device(new InProcessDevice);
    device->m_parts = std::make_unique<Parts>();
    Parts& parts = *device->m_parts;
    try {
        const auto profile = emulator::loadProfile(fs::path(KINGLET_PROFILES_DIR) / profileName);
        emulator::BootOptions options;
        options.imagesRoot = KINGLET_IMAGES_DIR;
#if KINGLET_HAVE_ARM_CODE
        options.threadCode = emulator::UnicornThreadCodeRunner();
#endif
        parts.booted = emulator::Device::boot(profile, options);
        device->m_flavour = profile.processor;
        parts.storage = FreshStorage();
        if (!Stock(parts.storage, device->m_flavour, &device->m_helperDeployed, error)) {
            return nullptr;
        }
        const device::DeviceFacts facts = device::factsOf(profile);
        parts.store = std::make_unique<emulator::ObjectStore>(parts.storage, fs::path());
        emulator::ObjectStore& store = *parts.store;
        parts.runtime = std::make_unique<device::Runtime>(
            parts.booted->kernel(), facts,
            [&store](std::u16string_view path) { return store.hostFileOf(path); });
        parts.facade = std::make_unique<StreamOnlyDevice>(facts);
    } catch (const std::exception& failure) {
        *error = std::string("cannot boot ") + profileName + ": " + failure.what();
        return nullptr;
    }
    device::installRuntime(parts.runtime.get());

    platman::ConnectionServiceOptions options;
    options.token = "agent-test";
    options.log = [](std::string_view) {};
    platman::Endpoint endpoint;
    if (platman::Failed(parts.service.Start(*parts.facade, options)) ||
        !platman::ParseEndpoint(parts.service.address(), &endpoint) ||
        platman::Failed(
            platman::Connection::Open(endpoint, options.token, parts.connection.Put()))) {
        *error = "no connection service";
        return nullptr;
    }
    return device;
}

const std::vector<uint32_t>* InProcessDevice::ExecutedStack(uint32_t threadId) const {
    return m_parts->booted->executedStack(threadId);
}

// The stream and connection go before the service is stopped, and the service before the agent's
// threads.
InProcessDevice::~InProcessDevice() {
    if (!m_parts) {
        return;
    }
    CloseStream();
    m_parts->connection = {};
    m_parts->service.Stop();
    if (m_parts->runtime) {
        m_parts->runtime->stopAllThreads(2000);
        // Uninstalled before it is destroyed, so that the installed pointer does not outlive the
        // runtime.
        device::installRuntime(nullptr);
        m_parts->runtime.reset();
    }
    std::error_code ignored;
    // The path is still empty if booting failed before the folder was made.
    if (!m_parts->storage.empty()) {
        fs::remove_all(m_parts->storage, ignored);
    }
}

// Any earlier stream is closed first, then the agent is launched from the root of the object
// store, where Stock put it. The stream is requested only after the loader has reported error 0.
bool InProcessDevice::StartAgent(std::string* error) {
    CloseStream();
    auto launched = m_parts->runtime->loader().launch(u"\\kingletagent.exe", u"", false);
    if (launched.error != 0) {
        *error = "the loader cannot launch the agent: error " + std::to_string(launched.error);
        return false;
    }
    platman::IStream* stream = nullptr;
    if (platman::Failed(
            m_parts->connection->CreateStream(platman::KingletStreamId(), 0, 0, &stream))) {
        *error = "the agent opened no stream";
        return false;
    }
    // The channel gets the address of the stream member, so the member is filled before the client
    // is built.
    m_parts->stream = platman::Ref<platman::IStream>::Adopt(stream);
    m_parts->client = std::make_unique<AgentClient>(StreamChannel(&m_parts->stream));
    return true;
}

// Valid only after StartAgent has succeeded once; before that there is no client to refer to.
AgentClient& InProcessDevice::client() {
    return *m_parts->client;
}

// Calling this twice is harmless, as the reference is emptied after closing. It needs m_parts,
// which the destructor checks before the call.
void InProcessDevice::CloseStream() {
    if (m_parts->stream.get() != nullptr) {
        m_parts->stream->Close();
        m_parts->stream = {};
    }
}

// Asks the same facade that the service was started with, so a test compares against the facts the
// service was given.
platman::DeviceInformation InProcessDevice::information() const {
    return m_parts->facade->Information();
}

} // namespace kinglet::agent::testing
