// A stand-in for kinglet-emulator with the same command line, serving the
// fake device: lets the device store's built-in devices be started and
// stopped by the Platform Manager in tests that need no emulated device.
#include "fake_device.h"
#include "kinglet/platman/connection_service.h"

#include <cstring>
#include <iostream>
#include <signal.h>
#include <string>
#include <unistd.h>

using namespace kinglet::platman;

int main(int argc, char** argv) {
    std::string profile = "quillon", listen = "127.0.0.1:0", tokenFile;
    for (int i = 1; i < argc; ++i) {
        std::string option = argv[i];
        if (option == "--list-profiles") {
            std::cout << "x86ce5\nquillon  (default)\n";
            return 0;
        }
        if (i + 1 >= argc)
            return 2;
        if (option == "--profile")
            profile = argv[++i];
        else if (option == "--listen")
            listen = argv[++i];
        else if (option == "--token-file")
            tokenFile = argv[++i];
        else
            return 2;
    }
    testing::FakeDevice device;
    if (profile == "x86ce5")
        device.information = {0, 586, 5, 5, 0};
    ConnectionServiceOptions options;
    options.listen = listen;
    if (Failed(LoadOrCreateToken(tokenFile, &options.token)))
        return 1;
    ConnectionService service;
    if (Failed(service.Start(device, options)))
        return 1;
    std::cout << "kinglet-emulator: listening on " << service.address() << std::endl;
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    sigprocmask(SIG_BLOCK, &signals, nullptr);
    int received = 0;
    sigwait(&signals, &received);
    service.Stop();
    return 0;
}
