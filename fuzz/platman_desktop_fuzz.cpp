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

using namespace kinglet::platman;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A listener of its own for each input: no connection of one input (one
    // the desktop gave up on, or none at all) is ever accepted for the next.
    Listener service;
    if (Failed(service.Open({"127.0.0.1", 0})))
        return 0;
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
    if (Succeeded(Connection::Open(service.endpoint(), "fuzz-token", &connection))) {
        DeviceInformation information;
        connection->GetDeviceInformation(&information);
        DeviceFileInformation file;
        connection->GetFileInformation(u"\\windows\\kingletagent.exe", &file);
        connection->Launch(u"\\windows\\kingletagent.exe");
        connection->Release();
    }
    service.Close(); // wakes an accept that no connection reached
    answer.join();
    return 0;
}
