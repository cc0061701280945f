// One desktop connection to the connection service: the token check, then
// requests until the desktop goes away, a request is malformed, or the
// connection becomes a stream.
#pragma once

#include "kinglet/platman/connection_service.h"
#include "wire/message.h"
#include "wire/socket.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace kinglet::platman {

struct SessionContext {
    DeviceFacade& device;
    const std::string& token;
    std::chrono::milliseconds pairingTimeout;
    std::chrono::milliseconds helloTimeout;
    const std::filesystem::path& stagingFolder;
    const std::function<void(std::string_view)>& log;
    // Called once the token is right: true when the connection may become a
    // session (the service's count of authenticated sessions has room).
    std::function<bool()> admit;
};

class Session {
public:
    Session(const SessionContext& context, Socket socket);
    void Run();

private:
    bool Authenticate();
    // Each handler returns false when the connection must end.
    bool Dispatch(const wire::Message& request);
    bool HandleDeviceInformation(wire::Reader& request);
    bool HandleFileInformation(wire::Reader& request);
    bool HandleCopy(wire::Reader& request);
    bool HandleLaunch(wire::Reader& request);
    bool HandleOpenStream(wire::Reader& request);
    Status ReceiveCopyData(uint64_t size, const std::filesystem::path& file);
    bool Reply(wire::Type type, wire::Writer& reply);
    bool RefuseMalformed(const char* what);
    void Log(const std::string& text);

    const SessionContext& m_context;
    Socket m_socket;
    std::string m_peer;
};

} // namespace kinglet::platman
