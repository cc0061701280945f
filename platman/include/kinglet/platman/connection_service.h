// The device's connection service: answers the desktop's connections (device
// information, file information, copy, launch) and pairs streams between the
// desktop and device programs. The device itself is reached through a
// DeviceFacade, so the service runs against the emulated device or a fake.
#pragma once

#include "kinglet/platman/device_information.h"
#include "kinglet/platman/status.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace kinglet::platman {

struct DeviceFacade {
    virtual ~DeviceFacade() = default;
    virtual DeviceInformation Information() = 0;
    // False while the device is off or rebooting: every request is then refused.
    virtual bool Reachable() = 0;
    // The file's information when it exists in the object store.
    virtual std::optional<DeviceFileInformation> FileInformation(const std::u16string& path) = 0;
    // Puts a received file (a host file the service owns) into the object store
    // at path, with the size and last-write time given.
    virtual Status StoreFile(const std::u16string& path, const std::filesystem::path& received,
                             const DeviceFileInformation& information, bool overwrite) = 0;
    // Starts the device program at path without arguments; kBadProgram when the
    // file is not a device program.
    virtual Status Launch(const std::u16string& path, uint32_t* processId) = 0;
};

struct ConnectionServiceOptions {
    std::string listen = "127.0.0.1:0";              // ADDR:PORT; port 0 takes a free one
    std::string token;                               // required on every connection
    std::chrono::milliseconds pairingTimeout{10000}; // a stream's wait for its partner
    std::chrono::milliseconds helloTimeout{10000};   // for the whole hello of a new connection
    std::filesystem::path stagingFolder; // where copies arrive; a private temp folder if empty
    std::function<void(std::string_view)> log; // device log; stderr if empty
};

class ConnectionService {
public:
    ConnectionService();
    ~ConnectionService();
    ConnectionService(const ConnectionService&) = delete;
    ConnectionService& operator=(const ConnectionService&) = delete;

    // Listens and serves on background threads; device programs of this process
    // reach its streams through CETLSTUB.DLL.
    Status Start(DeviceFacade& device, ConnectionServiceOptions options);
    void Stop();
    // Ends every connection and every paired stream, and goes on accepting new
    // ones: for a device that leaves the "on" state.
    void EndSessions();
    // Control connections and streams open now (paired or waiting): zero
    // while no desktop program uses the device.
    size_t OpenConnections();
    // The address actually listened on, as ADDR:PORT.
    std::string address() const;
    uint16_t port() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// Breaks the streams that a device process opened, for a device whose
// process has ended: the desktop's end then fails instead of waiting.
void EndStreamsOfProcess(uint32_t processId);

// Reads the token from path, or creates a fresh random one there with
// owner-only permissions when the file does not exist.
Status LoadOrCreateToken(const std::filesystem::path& path, std::string* token);

} // namespace kinglet::platman
