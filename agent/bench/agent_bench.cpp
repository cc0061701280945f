// The agent's cost per record against the platman stream's raw throughput:
//  - the process list of the default profile and the whole-address-space
//    memory map of the stress profile, served by the real agent on the
//    emulator's core with the profile booted in this process, over the same
//    stream (time per record of the reply);
//  - as many records of the same size as each list has (counted on the agent
//    before the runs) written one write per record through CETLSTUB.DLL and
//    read one receive per record, with nobody computing anything (the
//    stream's raw cost per record).
// scripts/bench turns the JSON output into the ratios.
#include "agent_client.h"
#include "ceapi/transport.h"
#include "in_process_device.h"
#include "kinglet/platman/connection_service.h"
#include "kinglet/platman/guid.h"
#include "kinglet/platman/service_connection.h"
#include "kinglet/protocol/command_catalogue.h"
#include "kinglet/protocol/device_constants.h"

#include <benchmark/benchmark.h>
#include <cstring>
#include <dlfcn.h>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace kinglet::agent {

// The booted device of the list benchmarks.
std::unique_ptr<testing::AgentDevice>& CurrentSession() {
    static std::unique_ptr<testing::AgentDevice> session;
    return session;
}

namespace {

namespace p = kinglet::protocol;
using testing::AgentDevice;
using testing::InProcessDevice;

// The raw stream: CETLSTUB.DLL loaded in this process, paired by a connection
// service with a device that has nothing on it.
class NoDevice final : public platman::DeviceFacade {
public:
    platman::DeviceInformation Information() override { return {5, 2577, 4, 5, 0}; }
    bool Reachable() override { return true; }
    std::optional<platman::DeviceFileInformation> FileInformation(const std::u16string&) override {
        return std::nullopt;
    }
    platman::Status StoreFile(const std::u16string&, const std::filesystem::path&,
                              const platman::DeviceFileInformation&, bool) override {
        return platman::kAccessDenied;
    }
    platman::Status Launch(const std::u16string&, uint32_t*) override {
        return platman::kBadProgram;
    }
};

class RawStream {
public:
    RawStream() {
        m_library = ::dlopen(KINGLET_CETLSTUB_PATH, RTLD_NOW);
        m_create = reinterpret_cast<ceapi::CreateStreamRoutine>(::dlsym(m_library, "CreateStream"));
        platman::ConnectionServiceOptions options;
        options.token = "agent-bench";
        options.log = [](std::string_view) {};
        m_service.Start(m_device, options);
        platman::OpenServiceConnection(m_service.address(), options.token, m_connection.Put());
    }

    // Both ends of a fresh stream.
    std::pair<platman::Ref<platman::IStream>, ceapi::TransportStream*> Open() {
        platman::Guid id = platman::KingletStreamId();
        ceapi::Guid deviceId;
        std::memcpy(&deviceId, id.bytes.data(), sizeof deviceId);
        auto device = std::async(std::launch::async, [&] { return m_create(deviceId, 0); });
        platman::Ref<platman::IStream> desktop;
        m_connection->CreateStream(id, 0, 0, desktop.Put());
        return {desktop, device.get()};
    }

private:
    NoDevice m_device;
    platman::ConnectionService m_service;
    platman::Ref<platman::IConnection> m_connection;
    void* m_library = nullptr;
    ceapi::CreateStreamRoutine m_create = nullptr;
};

RawStream& TheRawStream() {
    static RawStream stream;
    return stream;
}

bool Receive(platman::IStream* stream, void* buffer, uint32_t count) {
    uint32_t got = 0;
    return stream->PrepareReceive(&count) >= 0 && stream->Receive(count, buffer, &got) >= 0 &&
           got == count;
}

// A 12-byte request, then count records of size bytes, one write each, read
// one receive each: the stream's share of a list reply.
void RawRecords(benchmark::State& state, uint32_t size, uint32_t count) {
    auto [desktop, device] = TheRawStream().Open();
    std::thread server([&, device = device] {
        std::vector<uint8_t> record(size, 0x5A);
        uint8_t request[12];
        uint32_t got = 0;
        while (device->read(request, 12, &got) >= 0) {
            for (uint32_t i = 0; i < count; ++i) {
                device->write(record.data(), size);
            }
        }
    });
    std::vector<uint8_t> request(12, 0), record(size);
    for (auto _ : state) {
        uint32_t sent = 0;
        bool ok = desktop->Send(12, request.data(), &sent) >= 0;
        for (uint32_t i = 0; i < count && ok; ++i) {
            ok = Receive(desktop.get(), record.data(), size);
        }
        if (!ok) {
            state.SkipWithError("raw stream failed");
            break;
        }
    }
    state.counters["records"] = count;
    desktop->Close();
    server.join();
    device->destroy(1);
}

// The profile booted in this process with the agent on it (one device at a
// time: the host process has one device).
AgentDevice* Session(const std::string& profile) {
    static std::string current;
    std::unique_ptr<AgentDevice>& session = CurrentSession();
    if (current != profile) {
        session.reset();
        current = profile;
        std::string error;
        session = InProcessDevice::Open(profile, &error);
        if (session && !session->StartAgent(&error)) {
            session.reset();
        }
        if (session) {
            session->client().KeepTranscript(false);
        }
    }
    return session.get();
}

// One list of the agent: what is asked and how its reply is read.
struct List {
    std::string profile;
    uint32_t command;
    uint32_t param;
    uint32_t recordSize;
    p::EndMarker end;
};

const List kProcessList{"quillon-arm-5", p::CMD_LIST_PROCESSES, 0, p::ProcessLayout::kSize,
                        p::ProcessLayout::kEnd};
const List kWholeMemoryMap{"stress-arm-5", p::CMD_MAP_MEMORY, p::kMapWholeAddressSpace,
                           p::MemoryLayout::kSize, p::MemoryLayout::kEnd};

// The records of one reply, the end record with them, read one by one into
// one buffer as the raw side reads them; 0 when it fails.
std::size_t AskList(AgentDevice& session, const List& list) {
    session.client().Request(list.command, list.param);
    return session.client().CountList(list.recordSize, list.end).value_or(0);
}

// One list request per iteration on the real agent.
void BM_AgentList(benchmark::State& state, const List& list) {
    AgentDevice* session = Session(list.profile);
    if (session == nullptr) {
        state.SkipWithError(("no agent on an emulated " + list.profile + " device").c_str());
        return;
    }
    std::size_t records = 0;
    for (auto _ : state) {
        records = AskList(*session, list);
        if (records == 0) {
            state.SkipWithError("the list failed");
            break;
        }
    }
    state.counters["records"] = static_cast<double>(records);
}

// The agent's list and its raw counterpart with as many records of its size.
void RegisterList(const char* name, const List& list, benchmark::TimeUnit unit) {
    AgentDevice* session = Session(list.profile);
    const std::size_t records = session ? AskList(*session, list) : 0;
    benchmark::RegisterBenchmark((std::string("BM_Agent") + name).c_str(), BM_AgentList, list)
        ->Unit(unit);
    const uint32_t size = list.recordSize;
    const auto count = static_cast<uint32_t>(records);
    benchmark::RegisterBenchmark(
        (std::string("BM_Raw") + name).c_str(),
        [size, count](benchmark::State& state) { RawRecords(state, size, count); })
        ->Unit(unit);
}

void RegisterLists() {
    RegisterList("ProcessList", kProcessList, benchmark::kMicrosecond);
    RegisterList("WholeMemoryMap", kWholeMemoryMap, benchmark::kMillisecond);
}

} // namespace
} // namespace kinglet::agent

// The device goes before the process's other statics (the connection
// service's and the transport's) do.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    kinglet::agent::RegisterLists();
    benchmark::RunSpecifiedBenchmarks();
    kinglet::agent::CurrentSession().reset();
    benchmark::Shutdown();
    return 0;
}
