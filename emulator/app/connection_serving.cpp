#include "connection_serving.h"

#include "device_connection.h"
#include "kinglet/emulator/core/loader.h"
#include "kinglet/emulator/core/profile_facts.h"
#include "kinglet/emulator/core/runtime.h"
#include "kinglet/emulator/services/device_services.h"
#include "kinglet/emulator/services/runtime_wiring.h"

#include <iostream>
#include <signal.h>

namespace kinglet::emulator {
namespace {

// The device's transport library, shipped beside the emulator, is part of
// every device: "\windows\CETLSTUB.DLL" in its ROM.
void AddTransportLibrary(ObjectStore& store, const std::filesystem::path& programFolder) {
    const std::filesystem::path stub = programFolder / "device" / "CETLSTUB.DLL";
    if (std::filesystem::exists(stub)) {
        store.addRomFile(u"\\windows\\CETLSTUB.DLL", stub);
    } else {
        std::cerr << "kinglet-emulator: no " << stub << "; device programs get no stream\n";
    }
}

} // namespace

int serveConnections(Device& device, const EmulatorOptions& options,
                     const std::filesystem::path& programFolder) {
    // Every thread started from here on leaves the stop signals to sigwait below.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    const Profile& profile = device.profile();
    // The device's services: the object store (RAM over the profile's ROM
    // files and images), power, registry, windows and the rest.
    DeviceServices services(device, ServicesOptions{options.stateDir});
    services.log().setSink([](const std::string& line) { std::cerr << line << '\n'; });
    installServices(&services);
    ObjectStore& store = services.files();
    AddTransportLibrary(store, programFolder);

    platman::ConnectionServiceOptions serviceOptions;
    serviceOptions.listen = options.listen;
    serviceOptions.log = [&services](std::string_view line) {
        services.log().record("platman", line);
    };
    if (platman::Failed(platman::LoadOrCreateToken(options.tokenFile, &serviceOptions.token))) {
        std::cerr << "kinglet-emulator: cannot read or create the token file " << options.tokenFile
                  << "\n";
        installServices(nullptr);
        return 1;
    }
    // Device programs run on the device's own loader, over the object store.
    device::Runtime runtime(device.kernel(), device::factsOf(profile),
                            [&store](std::u16string_view path) { return store.hostFileOf(path); });
    device::installRuntime(&runtime);
    // A program that ends without closing its stream leaves no desktop waiting.
    runtime.addProcessExitListener(
        [](uint32_t processId) { platman::EndStreamsOfProcess(processId); });
    // Closing a main window ends its application; an ended process loses its windows.
    connectServices(services, runtime);
    auto launcher = [&runtime](const std::u16string& path, uint32_t* processId) -> uint32_t {
        const device::Loader::Launch launched = runtime.loader().launch(path, u"", false);
        if (processId)
            *processId = launched.processId;
        return launched.error;
    };
    DeviceConnection connection(profile, store, services.power(), launcher);
    platman::ConnectionService service;
    services.power().addListener([&service](PowerState state) {
        if (state != PowerState::On)
            service.EndSessions();
    });
    int result = 0;
    if (platman::Failed(service.Start(connection, serviceOptions))) {
        std::cerr << "kinglet-emulator: cannot listen on " << options.listen << "\n";
        result = 1;
    } else {
        std::cout << "kinglet-emulator: listening on " << service.address() << std::endl;
        int received = 0;
        sigwait(&stopSignals, &received);
        service.Stop();
    }
    runtime.stopAllThreads(2000);
    disconnectServices();
    device::installRuntime(nullptr);
    return result;
}

} // namespace kinglet::emulator
