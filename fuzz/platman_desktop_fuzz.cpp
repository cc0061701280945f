// The desktop end of the platman wire protocol: a connection service's replies
// (hello, device information, file information, launch) as the desktop's
// connection reads them.
#include "desktop/connection.h"
#include "wire/socket.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/socket.h>
#include <thread>

namespace {

using namespace kinglet::platman;

Listener& Service() {
    static Listener* listener = [] {
        auto* opened = new Listener;
        if (Failed(opened->Open({"127.0.0.1", 0})))
            std::abort();
        return opened;
    }();
    return *listener;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Listener& service = Service();
    std::thread answer([&service, data, size] {
        Socket peer;
        if (!service.Accept(&peer))
            return;
        peer.SendAll(data, size);
        ::shutdown(peer.fd(), SHUT_WR);
        char requests[4096];
        while (peer.ReceiveSome(requests, sizeof requests) > 0) {
        }
    });

    IConnection* connection = nullptr;
    const Status opened = Connection::Open(service.endpoint(), "fuzz-token", &connection);
    if (opened == kUnreachable) {
        // Nothing connected, so release the waiting accept with a connection of our own.
        Socket wake;
        Socket::Connect(service.endpoint(), std::chrono::seconds(5), &wake);
    }
    if (Succeeded(opened)) {
        DeviceInformation information;
        connection->GetDeviceInformation(&information);
        DeviceFileInformation file;
        connection->GetFileInformation(u"\\windows\\kingletagent.exe", &file);
        connection->Launch(u"\\windows\\kingletagent.exe");
        connection->Release();
    }
    answer.join();
    return 0;
}
