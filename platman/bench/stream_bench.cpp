// Stream costs against plain loopback TCP, measured in the same run:
//  - 32 MiB from a device program to the desktop (throughput),
//  - a 12-byte request with a 4-byte reply (round trip),
//  - 65,536 records of 552 bytes read one per receive, against the same bytes
//    read in one receive.
// Each runs with the device end as a real device program in a kinglet-emulator
// process ("Emulator"), and with CETLSTUB.DLL loaded into this process
// ("InProcess"), which leaves out the emulator. scripts/bench turns the JSON
// output into the ratios against the plain baseline ("Plain").
#include "../tests/fake_device.h"
#include "bench_requests.h"
#include "ceapi/transport.h"
#include "desktop/connection.h"
#include "desktop/emulator_pool.h"
#include "kinglet/platman/connection_service.h"
#include "wire/buffered_channel.h"
#include "wire/socket.h"

#include <benchmark/benchmark.h>
#include <cstring>
#include <dlfcn.h>
#include <future>
#include <memory>
#include <thread>
#include <vector>

namespace kinglet::platman {
namespace {

constexpr uint32_t kBulkBytes = 32u << 20;
// Like for like: every end writes and reads the bulk in the pieces the stream
// itself sends (its buffer), the plain socket included.
constexpr uint32_t kChunkBytes = BufferedChannel::kBufferBytes;
constexpr uint32_t kRecordBytes = 552;
constexpr uint32_t kRecordCount = 65536;

// The desktop's end of one of the compared transports.
class DesktopEnd {
public:
    // Virtual because Run destroys the end through this base, and the derived destructors are what
    // send kEnd.
    virtual ~DesktopEnd() = default;
    virtual bool Send(const void* data, uint32_t size) = 0;
    virtual bool Receive(void* data, uint32_t size) = 0;

    // Sends the three words ServeRequests reads in one go. The caller must then receive exactly
    // what the operation produces, 4 bytes for kRoundTrip or the total for kBulk, before the next
    // request.
    bool Request(uint32_t operation, uint32_t a = 0, uint32_t b = 0) {
        uint32_t request[3] = {operation, a, b};
        return Send(request, sizeof request);
    }
};

// Plain loopback TCP: a socket pair, the device end served by a thread.
class PlainEnd final : public DesktopEnd {
public:
    PlainEnd() {
        Listener listener;
        listener.Open({"127.0.0.1", 0});
        auto accepted = std::async(std::launch::async, [&] {
            Socket s;
            listener.Accept(&s);
            return s;
        });
        // Port 0 above takes a free port, so the address to connect to comes from the listener.
        Socket::Connect(listener.endpoint(), std::chrono::milliseconds(2000), &m_desktop);
        // Waits for the accept to finish, so the listener and the lambda's references to it
        // outlive the task, and m_device is set before the server thread uses it.
        m_device = accepted.get();
        m_server = std::thread([this] {
            // Adapts a socket to the read/write shape ServeRequests expects; a failed Status is
            // negative, which is its failure signal.
            struct End {
                Socket& s;
                int read(void* b, uint32_t n) { return s.ReceiveAll(b, n); }
                int write(const void* b, uint32_t n) { return s.SendAll(b, n); }
            } end{m_device};
            bench::ServeRequests(end);
        });
    }
    ~PlainEnd() override {
        // kEnd makes ServeRequests return, so the join can finish. The join must come before the
        // members go, since the thread works on m_device.
        Request(bench::kEnd);
        m_server.join();
    }
    bool Send(const void* data, uint32_t size) override {
        return Succeeded(m_desktop.SendAll(data, size));
    }
    bool Receive(void* data, uint32_t size) override {
        return Succeeded(m_desktop.ReceiveAll(data, size));
    }

private:
    Socket m_desktop, m_device;
    std::thread m_server;
};

// A platman stream, used as the desktop link uses it.
class StreamEnd : public DesktopEnd {
public:
    bool Send(const void* data, uint32_t size) override {
        // A stream that was never opened and a send that took fewer bytes both count as failure,
        // so callers need a single test.
        uint32_t sent = 0;
        return m_stream && Succeeded(m_stream->Send(size, data, &sent)) && sent == size;
    }
    bool Receive(void* data, uint32_t size) override {
        uint32_t got = 0;
        // PrepareReceive comes first because it writes out what is still buffered; otherwise a
        // request could wait here while this end waits for its answer.
        return m_stream && Succeeded(m_stream->PrepareReceive(&size)) &&
               Succeeded(m_stream->Receive(size, data, &got)) && got == size;
    }

protected:
    Ref<IStream> m_stream;
};

// The device end is CETLSTUB.DLL in this process, paired through an
// in-process connection service.
class InProcessEnd final : public StreamEnd {
public:
    InProcessEnd() {
        m_library = ::dlopen(KINGLET_CETLSTUB_PATH, RTLD_NOW);
        auto create =
            m_library
                ? reinterpret_cast<ceapi::CreateStreamRoutine>(::dlsym(m_library, "CreateStream"))
                : nullptr;
        ConnectionServiceOptions options;
        options.token = "bench-token";
        // An empty function would send the device log to stderr, so a logger that does nothing is
        // set.
        options.log = [](std::string_view) {};
        Endpoint endpoint;
        // The order matters: the address is known once the service has started. Any failure leaves
        // m_stream null and no thread running, which Run sees as a failed first request.
        if (!create || Failed(m_service.Start(m_device, options)) ||
            !ParseEndpoint(m_service.address(), &endpoint) ||
            Failed(Connection::Open(endpoint, options.token, m_connection.Put())))
            return;
        Guid id = KingletStreamId();
        ceapi::Guid deviceId;
        // Both types hold the 16 bytes in the Windows GUID memory layout, so a plain copy keeps
        // the identifier.
        std::memcpy(&deviceId, id.bytes.data(), sizeof deviceId);
        // Opening the device end waits for its partner, so it needs its own thread while this one
        // opens the desktop end below. The captures are copies because the constructor may return
        // before the thread has used them.
        m_server = std::thread([create, deviceId] {
            ceapi::TransportStream* stream = create(deviceId, 0);
            if (!stream)
                return;
            struct End {
                ceapi::TransportStream* s;
                int read(void* b, uint32_t n) {
                    uint32_t got = 0;
                    return s->read(b, n, &got);
                }
                int write(const void* b, uint32_t n) { return s->write(b, n); }
            } end{stream};
            bench::ServeRequests(end);
            stream->destroy(1);
        });
        m_connection->CreateStream(id, 0, 0, m_stream.Put());
    }
    ~InProcessEnd() override {
        Request(bench::kEnd);
        // The thread does not exist when the constructor returned early.
        if (m_server.joinable())
            m_server.join();
    }

private:
    testing::FakeDevice m_device;
    ConnectionService m_service;
    Ref<IConnection> m_connection;
    void* m_library = nullptr;
    std::thread m_server;
};

// The device end is platmanbench.exe running on a kinglet-emulator device
// that the Platform Manager started.
class EmulatorEnd final : public StreamEnd {
public:
    EmulatorEnd() {
#ifdef KINGLET_EMULATOR
        // Without KINGLET_EMULATOR the constructor does nothing, m_stream stays null and the
        // benchmark is reported as skipped.
        RunningEmulator running;
        if (Failed(EmulatorPool::Instance().Ensure(KINGLET_EMULATOR, "quillon-arm-5", &running,
                                                   nullptr)) ||
            Failed(Connection::Open(running.endpoint, running.token, m_connection.Put())) ||
            Failed(m_connection->CopyFile(KINGLET_BENCH_PROGRAM, u"\\platmanbench.exe",
                                          kCopyOverwrite, 0)) ||
            Failed(m_connection->Launch(u"\\platmanbench.exe")))
            return;
        // Pairs with the stream the launched program opens under the same identifier; either side
        // may come first.
        m_connection->CreateStream(KingletStreamId(), 0, 0, m_stream.Put());
#endif
    }
    ~EmulatorEnd() override {
        Request(bench::kEnd);
        if (m_stream)
            m_stream->Close();
    }

private:
    Ref<IConnection> m_connection;
};

std::unique_ptr<DesktopEnd> Open(const std::string& kind) {
    if (kind == "Plain")
        return std::make_unique<PlainEnd>();
    if (kind == "InProcess")
        return std::make_unique<InProcessEnd>();
    return std::make_unique<EmulatorEnd>();
}

// Opens a fresh end for each call and repeats body on it until the library has enough iterations.
// Body returns false on failure and must leave no unread bytes behind.
template <class Body> void Run(benchmark::State& state, const std::string& kind, Body body) {
    std::unique_ptr<DesktopEnd> end = Open(kind);
    // One round trip before the loop shows that the device end answers, and keeps connecting,
    // starting an emulator and pairing out of the measured time.
    if (!end->Request(bench::kRoundTrip)) {
        state.SkipWithError(("no " + kind + " device end").c_str());
        return;
    }
    uint32_t reply = 0;
    end->Receive(&reply, 4);
    for (auto _ : state)
        if (!body(*end)) {
            state.SkipWithError("transfer failed");
            break;
        }
}

void BM_Bulk(benchmark::State& state, const std::string& kind) {
    std::vector<uint8_t> chunk(kChunkBytes);
    Run(state, kind, [&](DesktopEnd& end) {
        if (!end.Request(bench::kBulk, kBulkBytes, kChunkBytes))
            return false;
        for (uint32_t got = 0; got < kBulkBytes; got += kChunkBytes)
            if (!end.Receive(chunk.data(), kChunkBytes))
                return false;
        return true;
    });
    // Widened before multiplying: 128 iterations of 32 MiB are already 2^32 bytes, too many for 32
    // bits.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBulkBytes);
}

void BM_RoundTrip(benchmark::State& state, const std::string& kind) {
    Run(state, kind, [](DesktopEnd& end) {
        uint32_t reply = 0;
        return end.Request(bench::kRoundTrip) && end.Receive(&reply, 4);
    });
}

// The device writes the records one by one, as the agent does.
void BM_Records(benchmark::State& state, const std::string& kind, bool perRecord) {
    // Holds all 36,175,872 bytes, so both variants fill the same memory and differ just in the
    // number of receives: one, or 65,536.
    std::vector<uint8_t> received(size_t{kRecordBytes} * kRecordCount);
    Run(state, kind, [&](DesktopEnd& end) {
        if (!end.Request(bench::kBulk, kRecordBytes * kRecordCount, kRecordBytes))
            return false;
        if (!perRecord)
            return end.Receive(received.data(), static_cast<uint32_t>(received.size()));
        for (uint32_t i = 0; i < kRecordCount; ++i)
            if (!end.Receive(received.data() + size_t{i} * kRecordBytes, kRecordBytes))
                return false;
        return true;
    });
}

// Registers ten benchmarks: two for Plain and four for each of the two stream kinds.
void RegisterAll() {
    for (std::string kind : {"Plain", "InProcess", "Emulator"}) {
        benchmark::RegisterBenchmark(("BM_Bulk/" + kind).c_str(), BM_Bulk, kind)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark(("BM_RoundTrip/" + kind).c_str(), BM_RoundTrip, kind)
            ->Unit(benchmark::kMicrosecond)
            ->UseRealTime();
        if (kind == "Plain")
            continue;
        benchmark::RegisterBenchmark(("BM_RecordsOneReceive/" + kind).c_str(), BM_Records, kind,
                                     false)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark(("BM_RecordsPerRecord/" + kind).c_str(), BM_Records, kind,
                                     true)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
}

} // namespace
} // namespace kinglet::platman

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    kinglet::platman::RegisterAll();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The pool's emulator outlives each EmulatorEnd, so it is stopped here, after the last
    // benchmark has run.
    kinglet::platman::EmulatorPool::Instance().StopAll();
    return 0;
}
