// Stream costs against plain loopback TCP, measured in the same run:
//  - 32 MiB from a device program to the desktop (throughput),
//  - a 12-byte request with a 4-byte reply (round trip),
//  - 65,536 records of 552 bytes read one per receive, against the same bytes
//    read in one receive.
// The device end is CETLSTUB.DLL, loaded as the device loads it, paired through
// the connection service of this process. ratios.py turns the JSON output
// into the ratios.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <cstring>
#include <future>
#include <thread>
#include <vector>

#include "../tests/fake_device.h"
#include "ceapi/transport.h"
#include "desktop/connection.h"
#include "kinglet/platman/connection_service.h"
#include "wire/socket.h"

namespace kinglet::platman {
namespace {

constexpr size_t kBulkBytes = 32u << 20;
constexpr size_t kChunkBytes = 64u << 10;
constexpr size_t kRecordBytes = 552;
constexpr size_t kRecordCount = 65536;

// A connected desktop stream and device stream.
struct StreamPair {
  Ref<IStream> desktop;
  ceapi::TransportStream* device = nullptr;
};

class Harness {
 public:
  Harness() {
    m_library = ::dlopen(KINGLET_CETLSTUB_PATH, RTLD_NOW);
    m_create = reinterpret_cast<ceapi::CreateStreamRoutine>(::dlsym(m_library, "CreateStream"));
    ConnectionServiceOptions options;
    options.token = "bench-token";
    options.log = [](std::string_view) {};
    m_service.Start(m_device, options);
    Endpoint endpoint;
    ParseEndpoint(m_service.address(), &endpoint);
    Connection::Open(endpoint, options.token, m_connection.Put());
  }
  StreamPair Open() {
    StreamPair pair;
    Guid id = KingletStreamId();
    ceapi::Guid deviceId;
    std::memcpy(&deviceId, id.bytes.data(), 16);
    auto device = std::async(std::launch::async, [&] { return m_create(deviceId, 0); });
    m_connection->CreateStream(id, 0, 0, pair.desktop.Put());
    pair.device = device.get();
    return pair;
  }

 private:
  testing::FakeDevice m_device;
  ConnectionService m_service;
  Ref<IConnection> m_connection;
  void* m_library = nullptr;
  ceapi::CreateStreamRoutine m_create = nullptr;
};

Harness& TheHarness() {
  static Harness harness;
  return harness;
}

// Two connected loopback TCP sockets, as a plain baseline.
std::pair<Socket, Socket> PlainPair() {
  Listener listener;
  listener.Open({"127.0.0.1", 0});
  Socket client;
  auto accepted = std::async(std::launch::async, [&] {
    Socket s;
    listener.Accept(&s);
    return s;
  });
  Socket::Connect(listener.endpoint(), std::chrono::milliseconds(2000), &client);
  return {std::move(client), accepted.get()};
}

bool Receive(IStream* stream, void* buffer, uint32_t count) {
  uint32_t got = 0;
  return stream->PrepareReceive(&count) >= 0 && stream->Receive(count, buffer, &got) >= 0 &&
         got == count;
}

bool Send(IStream* stream, const void* buffer, uint32_t count) {
  uint32_t sent = 0;
  return stream->Send(count, buffer, &sent) >= 0 && sent == count;
}

void BM_PlainBulk(benchmark::State& state) {
  auto [desktop, device] = PlainPair();
  std::vector<uint8_t> chunk(kChunkBytes, 0x5A), received(kChunkBytes);
  for (auto _ : state) {
    std::thread writer([&] {
      for (size_t sent = 0; sent < kBulkBytes; sent += kChunkBytes) device.SendAll(chunk.data(), chunk.size());
      uint32_t ack;
      device.ReceiveAll(&ack, 4);
    });
    for (size_t got = 0; got < kBulkBytes; got += kChunkBytes) desktop.ReceiveAll(received.data(), kChunkBytes);
    uint32_t ack = 1;
    desktop.SendAll(&ack, 4);
    writer.join();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBulkBytes));
}

void BM_StreamBulk(benchmark::State& state) {
  StreamPair pair = TheHarness().Open();
  std::vector<uint8_t> chunk(kChunkBytes, 0x5A), received(kChunkBytes);
  for (auto _ : state) {
    std::thread writer([&] {
      for (size_t sent = 0; sent < kBulkBytes; sent += kChunkBytes)
        pair.device->write(chunk.data(), static_cast<uint32_t>(chunk.size()));
      uint32_t ack, got;
      pair.device->read(&ack, 4, &got);
    });
    for (size_t got = 0; got < kBulkBytes; got += kChunkBytes)
      if (!Receive(pair.desktop.get(), received.data(), kChunkBytes)) state.SkipWithError("receive failed");
    uint32_t ack = 1;
    Send(pair.desktop.get(), &ack, 4);
    writer.join();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBulkBytes));
  pair.desktop->Close();
  pair.device->destroy(1);
}

void BM_PlainRoundTrip(benchmark::State& state) {
  auto [desktop, device] = PlainPair();
  std::thread echo([&device = device] {
    uint8_t request[12];
    uint32_t reply = 0x1234;
    while (Succeeded(device.ReceiveAll(request, 12)) && Succeeded(device.SendAll(&reply, 4))) {
    }
  });
  uint8_t request[12] = {1, 0, 2, 0};
  uint32_t reply = 0;
  for (auto _ : state) {
    desktop.SendAll(request, 12);
    desktop.ReceiveAll(&reply, 4);
  }
  desktop.Shutdown();
  echo.join();
}

void BM_StreamRoundTrip(benchmark::State& state) {
  StreamPair pair = TheHarness().Open();
  std::thread echo([device = pair.device] {
    uint8_t request[12];
    uint32_t reply = 0x1234, got = 0;
    while (device->read(request, 12, &got) >= 0 && device->write(&reply, 4) >= 0) {
    }
  });
  uint8_t request[12] = {1, 0, 2, 0};
  uint32_t reply = 0;
  for (auto _ : state) {
    if (!Send(pair.desktop.get(), request, 12) || !Receive(pair.desktop.get(), &reply, 4))
      state.SkipWithError("exchange failed");
  }
  pair.desktop->Close();
  echo.join();
  pair.device->destroy(1);
}

// The device writes the records one by one, as the agent does; the desktop
// reads them per record (or all at once), then acknowledges.
void RecordReply(benchmark::State& state, bool perRecord) {
  StreamPair pair = TheHarness().Open();
  std::vector<uint8_t> record(kRecordBytes, 0x33), received(kRecordBytes * kRecordCount);
  for (auto _ : state) {
    std::thread writer([&] {
      for (size_t i = 0; i < kRecordCount; ++i) pair.device->write(record.data(), kRecordBytes);
      uint32_t ack, got;
      pair.device->read(&ack, 4, &got);
    });
    bool ok = true;
    if (perRecord) {
      for (size_t i = 0; i < kRecordCount && ok; ++i)
        ok = Receive(pair.desktop.get(), received.data() + i * kRecordBytes, kRecordBytes);
    } else {
      ok = Receive(pair.desktop.get(), received.data(), static_cast<uint32_t>(received.size()));
    }
    uint32_t ack = 1;
    ok = ok && Send(pair.desktop.get(), &ack, 4);
    writer.join();
    if (!ok) state.SkipWithError("receive failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kRecordBytes * kRecordCount));
  pair.desktop->Close();
  pair.device->destroy(1);
}

void BM_RecordsOneReceive(benchmark::State& state) { RecordReply(state, false); }
void BM_RecordsPerRecord(benchmark::State& state) { RecordReply(state, true); }

BENCHMARK(BM_PlainBulk)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StreamBulk)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_StreamRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_RecordsOneReceive)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RecordsPerRecord)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace kinglet::platman

BENCHMARK_MAIN();
