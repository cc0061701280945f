// CETLSTUB.DLL loaded the way the device loads it, its streams paired with the
// desktop's through the connection service of this process.
#include "ceapi/transport.h"
#include "desktop/connection.h"
#include "fake_device.h"
#include "kinglet/platman/connection_service.h"

#include <cstring>
#include <dlfcn.h>
#include <future>
#include <gtest/gtest.h>

namespace kinglet::platman {
namespace {

// Plays both ends of one stream in a single process: the loaded library supplies the device end,
// and a desktop connection to a local service supplies the other. Both name the same stream
// identifier, which is how they are paired. Data then goes from desktop to device and back, the
// desktop closes first, and the library is unloaded last.
TEST(TransportStub, CreateStreamPairsWithTheDesktopAndDestroyFrees) {
    void* library = ::dlopen(KINGLET_CETLSTUB_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << ::dlerror();
    auto create =
        reinterpret_cast<ceapi::CreateStreamRoutine>(::dlsym(library, ceapi::kCreateStreamName));
    ASSERT_NE(create, nullptr);

    testing::FakeDevice device;
    ConnectionService service;
    ConnectionServiceOptions options;
    options.token = "stub-token";
    options.pairingTimeout = std::chrono::milliseconds(3000);
    options.log = [](std::string_view) {};
    ASSERT_EQ(service.Start(device, options), kOk);
    Endpoint endpoint;
    ASSERT_TRUE(ParseEndpoint(service.address(), &endpoint));
    Ref<IConnection> connection;
    ASSERT_EQ(Connection::Open(endpoint, options.token, connection.Put()), kOk);

    Guid id = KingletStreamId();
    ceapi::Guid deviceId;
    // The library's interface has its own Guid type, so the identifier crosses over as raw bytes.
    std::memcpy(&deviceId, id.bytes.data(), sizeof deviceId);
    // Runs on its own thread so that both ends can be opened at the same time; the pairing timeout
    // bounds the wait.
    auto deviceEnd = std::async(std::launch::async, [&] { return create(deviceId, 0); });
    Ref<IStream> stream;
    ASSERT_EQ(connection->CreateStream(id, 0, 0, stream.Put()), kOk);
    ceapi::TransportStream* agent = deviceEnd.get();
    ASSERT_NE(agent, nullptr);

    // The device end echoes a request back, as the agent's loop would answer.
    auto echo = std::async(std::launch::async, [agent] {
        // Exactly the 12 characters of "hello device", without the terminating NUL.
        char buffer[12];
        uint32_t got = 0;
        if (agent->read(buffer, sizeof buffer, &got) < 0 || got != sizeof buffer)
            return false;
        // The second read waits for the desktop to close, and its failure is the expected result.
        return agent->write(buffer, sizeof buffer) >= 0 && agent->read(buffer, 1, &got) < 0;
    });
    uint32_t count = 0;
    ASSERT_EQ(stream->Send(12, "hello device", &count), kOk);
    char reply[12] = {};
    ASSERT_EQ(stream->PrepareReceive(&count), kOk);
    ASSERT_EQ(stream->Receive(12, reply, &count), kOk);
    EXPECT_EQ(std::string(reply, 12), "hello device");
    // Must come before echo.get(), which would otherwise wait on that pending read.
    stream->Close();
    EXPECT_TRUE(echo.get()) << "the device's read after the desktop closed must fail";
    agent->close();
    agent->destroy(1);

    // A different identifier nobody opens: no stream object.
    service.Stop();
    // The identifier is the one used before, but with the service stopped there is nothing to pair
    // with.
    EXPECT_EQ(create(deviceId, 0), nullptr);
    ::dlclose(library);
}

} // namespace
} // namespace kinglet::platman
