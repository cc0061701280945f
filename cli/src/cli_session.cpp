#include "cli_session.h"

#include "kinglet/link/link_access.h"
#include "kinglet/platman/device_store.h"

#include <filesystem>

namespace kinglet::cli {

Session::Session(std::optional<std::string> device, std::ostream& err)
    : m_err(err), m_messages(err) {
    if (device) {
        m_factory.Setup().deviceName = *device;
    }
    m_link.SetPlatformManagerFactory(&m_factory);
    m_link.SetMessagePort(&m_messages);
    link::SetLinkAccessor([this] { return &m_link; });
}

Session::~Session() {
    m_link.Disconnect(true);
    link::SetLinkAccessor(nullptr);
}

namespace {

// Whether a helper library has been built for any processor beside the program.
bool AnyHelperBuilt(const std::filesystem::path& programFolder, const std::string& helperFile) {
    std::error_code error;
    for (std::filesystem::recursive_directory_iterator it(programFolder / "arch", error), end;
         !error && it != end; it.increment(error)) {
        if (it->path().filename() == helperFile) {
            return true;
        }
    }
    return false;
}

} // namespace

bool Session::Connect() {
    link::DeploySettings deploy;
    deploy.applicationFolder = m_factory.Setup().programFolder;
    // A build without the helper library still gives a working agent, whose
    // records then carry no kernel details; the monitor's rule (the helper
    // must be there) applies as soon as any helper has been built.
    if (deploy.helperFile && !AnyHelperBuilt(deploy.applicationFolder, *deploy.helperFile)) {
        m_err << "kinglet: no " << *deploy.helperFile
              << " in this build; the device's kernel details stay empty\n";
        deploy.helperFile.reset();
    }
    if (!m_link.Connect(nullptr, deploy, true)) {
        m_link.Disconnect(false);
        return false;
    }
    return true;
}

std::optional<std::vector<std::string>> Session::DeviceNames() {
    std::vector<std::string> names;
    platman::PlatformManagerSetup setup = m_factory.Setup();
    // Configure hands the loaded store to this callback; declining the edit
    // leaves the store file as it was.
    setup.configure = [&names](platman::DeviceStore& store) {
        for (const platman::DeviceEntry& entry : store.Offered()) {
            const bool emulator = entry.kind == platman::DeviceEntry::Kind::Emulator;
            names.push_back(
                entry.name + "\t" +
                (emulator ? "emulator, profile " + entry.profile : "device at " + entry.address));
        }
        return false;
    };
    platman::Ref<platman::IPlatformManagerUI> ui;
    if (platman::Failed(platman::CreatePlatformManagerUI(setup, ui.Put())) ||
        platman::Failed(ui->Configure(nullptr))) {
        m_err << "kinglet: the device store cannot be read\n";
        return std::nullopt;
    }
    return names;
}

} // namespace kinglet::cli
