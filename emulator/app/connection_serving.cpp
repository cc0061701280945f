#include "connection_serving.h"

#include <signal.h>
#include <stdlib.h>

#include <iostream>

#include "device_connection.h"
#include "kinglet/device/loader.h"
#include "kinglet/device/profile_facts.h"
#include "kinglet/device/runtime.h"
#include "kinglet/emulator/services/device_log.h"

namespace kinglet::emulator {
namespace {

// The writable object store: in the state folder when there is one, else in
// a private folder that goes when the emulator stops.
struct StoreFolder {
  explicit StoreFolder(const std::filesystem::path& stateDir) {
    if (!stateDir.empty()) {
      path = stateDir / "store";
      return;
    }
    std::string pattern = (std::filesystem::temp_directory_path() / "kinglet-store-XXXXXX").string();
    if (::mkdtemp(pattern.data())) {
      path = pattern;
      temporary = true;
    }
  }
  ~StoreFolder() {
    std::error_code ignored;
    if (temporary) std::filesystem::remove_all(path, ignored);
  }
  std::filesystem::path path;
  bool temporary = false;
};

}  // namespace

int serveConnections(Device& device, const EmulatorOptions& options) {
  // Every thread started from here on leaves the stop signals to sigwait below.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  const Profile& profile = device.profile();
  StoreFolder storeFolder(options.stateDir);
  if (storeFolder.path.empty()) {
    std::cerr << "kinglet-emulator: no folder for the object store\n";
    return 1;
  }
  std::filesystem::path romFolder = profile.folder / "files";
  ObjectStore store(storeFolder.path, std::filesystem::is_directory(romFolder) ? romFolder : "");
  DeviceLog log;
  log.setSink([](const std::string& line) { std::cerr << line << '\n'; });
  PowerManager power(log);

  platman::ConnectionServiceOptions serviceOptions;
  serviceOptions.listen = options.listen;
  serviceOptions.log = [&log](std::string_view line) { log.record("platman", line); };
  if (platman::Failed(platman::LoadOrCreateToken(options.tokenFile, &serviceOptions.token))) {
    std::cerr << "kinglet-emulator: cannot read or create the token file " << options.tokenFile << "\n";
    return 1;
  }
  // Device programs run on the device's own loader, over the object store.
  device::Runtime runtime(device.kernel(), device::factsOf(profile), storeFolder.path);
  runtime.setFileResolver([&store](std::u16string_view path) -> std::optional<std::filesystem::path> {
    auto entry = store.find(path);
    if (!entry || entry->directory) return std::nullopt;
    return entry->hostPath;
  });
  device::installRuntime(&runtime);
  auto launcher = [&runtime](const std::u16string& path, uint32_t* processId) -> uint32_t {
    const device::Loader::Launch launched = runtime.loader().launch(path, u"", false);
    if (processId) *processId = launched.processId;
    return launched.error;
  };
  DeviceConnection connection(profile, store, power, launcher);
  platman::ConnectionService service;
  power.addListener([&service](PowerState state) {
    if (state != PowerState::On) service.EndSessions();
  });
  if (platman::Failed(service.Start(connection, serviceOptions))) {
    std::cerr << "kinglet-emulator: cannot listen on " << options.listen << "\n";
    return 1;
  }
  std::cout << "kinglet-emulator: listening on " << service.address() << std::endl;
  int received = 0;
  sigwait(&stopSignals, &received);
  service.Stop();
  return 0;
}

}  // namespace kinglet::emulator
