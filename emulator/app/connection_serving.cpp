#include "connection_serving.h"

#include "ceapi/types.h"
#include "device_connection.h"
#include "kinglet/emulator/activity/activity_runner.h"
#include "kinglet/emulator/activity/activity_scheduler.h"
#include "kinglet/emulator/core/loader.h"
#include "kinglet/emulator/core/profile_facts.h"
#include "kinglet/emulator/core/runtime.h"
#include "kinglet/emulator/services/device_services.h"
#include "kinglet/emulator/services/runtime_wiring.h"

#include <chrono>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <signal.h>
#include <thread>
#include <unistd.h>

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

// The address and the process id, written whole or not at all, so that a
// reader never sees half of it.
bool WriteAddressFile(const std::filesystem::path& file, const std::string& address) {
    std::filesystem::path temporary = file;
    temporary += ".tmp";
    {
        std::ofstream out(temporary, std::ios::trunc);
        out << address << '\n' << ::getpid() << '\n';
        if (!out.flush())
            return false;
    }
    std::error_code error;
    std::filesystem::rename(temporary, file, error);
    return !error;
}

// Waits for SIGINT or SIGTERM; with an idle limit, also ends once no
// connection has been open for that long. SIGUSR1 is the device's power
// button: the desktop presses it to switch on a device that is off.
void AwaitStop(const sigset_t& signals, platman::ConnectionService& service,
               unsigned idleExitSeconds, const std::function<void()>& powerButton) {
    using Clock = std::chrono::steady_clock;
    const auto limit = std::chrono::seconds(idleExitSeconds);
    auto lastUsed = Clock::now();
    for (;;) {
        const timespec second{1, 0};
        const int received = idleExitSeconds == 0 ? sigwaitinfo(&signals, nullptr)
                                                  : sigtimedwait(&signals, nullptr, &second);
        if (received == SIGUSR1) {
            powerButton();
            lastUsed = Clock::now();
            continue;
        }
        if (received >= 0)
            return;
        if (idleExitSeconds == 0)
            continue; // interrupted
        if (service.OpenConnections() > 0)
            lastUsed = Clock::now();
        else if (Clock::now() - lastUsed >= limit)
            return;
    }
}

// The activity's programs start and end through the loader, as the desktop's
// launches and kills do.
ProgramControl LoaderProgramControl(device::Runtime& runtime) {
    ProgramControl control;
    control.start = [&runtime](const std::u16string& path) {
        const device::Loader::Launch launched = runtime.loader().launch(path, u"", false);
        return launched.error ? 0u : launched.processId;
    };
    control.end = [&runtime](uint32_t processId) { runtime.loader().terminate(processId, 0); };
    return control;
}

} // namespace

int serveConnections(Device& device, const EmulatorOptions& options,
                     const std::filesystem::path& programFolder, ScaledTimeSource& clock) {
    // Every thread started from here on leaves the stop signals and the power
    // button to the wait below.
    sigset_t awaited;
    sigemptyset(&awaited);
    sigaddset(&awaited, SIGINT);
    sigaddset(&awaited, SIGTERM);
    sigaddset(&awaited, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &awaited, nullptr);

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
    // The device's own programs (state only, from its ROM) start as the boot
    // starts them.
    runtime.loader().setRomStarter([&services](std::u16string_view path) {
        device::Loader::Launch launched;
        try {
            Kernel& kernel = services.device().kernel();
            const uint32_t process = services.startRomProgram(std::u16string(path));
            launched.processId = kernel.processId(process);
            launched.threadId = kernel.threadId(kernel.threadsOf(process).front());
        } catch (const ProfileError& error) {
            services.log().record("loader", error.what());
            launched.error = ceapi::error::kBadExeFormat;
        }
        return launched;
    });
    // A reset boots the kernel's processes too: every process but the kernel
    // ends, the profile's programs are built again, then the services boot.
    services.power().setRebootHandler([&services, &runtime] {
        Kernel& kernel = services.device().kernel();
        std::vector<uint32_t> running;
        {
            std::lock_guard lock(runtime.lock());
            for (uint32_t process : kernel.processes())
                if (kernel.tableIndex(process) != 0)
                    running.push_back(kernel.processId(process));
        }
        for (uint32_t processId : running)
            runtime.loader().terminate(processId, 0);
        // Device programs end at their next platform call.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (kernel.processes().size() > 1 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        try {
            std::lock_guard lock(runtime.lock());
            services.device().rebootProcesses();
        } catch (const ProfileError& error) {
            services.log().record("device", std::string("reset: ") + error.what());
        }
        services.rebootServices();
    });
    std::unique_ptr<ActivityScheduler> activity;
    if (ActivityWanted(options) && profile.activity)
        activity = std::make_unique<ActivityScheduler>(services, *profile.activity,
                                                       LoaderProgramControl(runtime));
    AdvanceDeviceTime(activity.get(), device.kernel(), clock, options.deviceTimeMs);
    std::optional<ActivityRunner> activityRunner;
    if (activity)
        activityRunner.emplace(*activity, device.kernel(), options.speed);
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
        if (!options.addressFile.empty() &&
            !WriteAddressFile(options.addressFile, service.address())) {
            std::cerr << "kinglet-emulator: cannot write " << options.addressFile << "\n";
            result = 1;
        } else {
            AwaitStop(awaited, service, options.idleExitSeconds,
                      [&services] { services.power().powerOn("power button"); });
        }
        service.Stop();
        if (!options.addressFile.empty()) {
            std::error_code ignored;
            std::filesystem::remove(options.addressFile, ignored);
        }
    }
    activityRunner.reset();
    runtime.stopAllThreads(2000);
    disconnectServices();
    device::installRuntime(nullptr);
    return result;
}

} // namespace kinglet::emulator
