// The list refresh against the time its records take to arrive: a whole
// address-space memory map of 4,096 and 65,536 records of 552 bytes, merged
// into the memory kind's store and its rows (first fill and an identical
// second refresh). The baseline is the same bytes arriving over loopback TCP,
// read the way the desktop's stream reads them: receives of up to 256 KiB into
// a buffer that the records are then copied out of one by one. The refresh's
// link hands each record over already in the cache, as the stream does.
#include "../tests/fake_list_control.h"

#include <algorithm>
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <cstring>
#include <kinglet/lists/list_requests.h>
#include <kinglet/lists/memory_kind.h>
#include <kinglet/protocol/memory_records.h>
#include <map>
#include <memory>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace kinglet::lists;

constexpr size_t kSize = kMemoryRecordSize;
constexpr size_t kReceiveBytes = 256 * 1024;

// One record of the map: regions 64 KB apart, each followed by a sub-block
// row (bit 0 set); index == records gives the end record.
void WriteRecord(size_t records, size_t i, uint8_t* record) {
    std::memset(record, 0, kSize);
    if (i == records) {
        kinglet::protocol::MemoryRef(record).MakeEndOfList();
        return;
    }
    const uint32_t base = static_cast<uint32_t>((i / 2) << 16) + 0x10000 + (i % 2);
    kinglet::protocol::RegionSummaryRef region(record +
                                               kinglet::protocol::MemoryLayout::Region.offset);
    region.SetAllocationBase(base);
    region.SetRegionSize(0x1000);
    region.SetRegionType(i % 3 == 0 ? 0x10000 : 0x20000);
}

std::vector<uint8_t> MemoryMap(size_t records) {
    std::vector<uint8_t> bytes((records + 1) * kSize);
    for (size_t i = 0; i <= records; ++i) {
        WriteRecord(records, i, &bytes[i * kSize]);
    }
    return bytes;
}

// The device side of a refresh as the desktop's stream hands it over: each
// record is written into the caller's buffer as it is asked for, so its bytes
// are in the cache, as they are when the stream copies a record out of its
// receive buffer. (Copying out of a whole map held in memory would charge
// every refresh a read from main memory that the desktop does not make: the
// kernel's copies are the baseline's arrival.)
class MemoryLink : public IListLink {
public:
    explicit MemoryLink(size_t records) : m_records(records) {}
    bool IsConnected() const override { return true; }
    uint16_t CpuArchitecture() const override { return 5; }
    uint16_t OsMajor() const override { return 5; }
    bool SendListRequest(uint32_t, uint32_t) override {
        m_next = 0;
        return true;
    }
    bool ReadReply(std::span<uint8_t> out) override {
        if (out.size() != kSize || m_next > m_records) {
            return false;
        }
        WriteRecord(m_records, m_next++, out.data());
        return true;
    }

private:
    size_t m_records;
    size_t m_next = 0;
};

// Gives the kind constant answers, so that nothing but the link's data can influence a refresh.
class Environment : public IKindEnvironment {
public:
    explicit Environment(IListLink& link) : m_link(link) {}
    IListLink* ListLink() override { return &m_link; }
    uint32_t SelectedProcessId() override { return 0x42; }
    bool ViewGlobalMemory() override { return true; }

private:
    IListLink& m_link;
};

const std::vector<uint8_t>& Map(size_t records) {
    static std::map<size_t, std::vector<uint8_t>> maps;
    auto& map = maps[records];
    if (map.empty()) {
        map = MemoryMap(records);
    }
    return map;
}

void BM_RefreshFirstFill(benchmark::State& state) {
    const auto records = static_cast<size_t>(state.range(0));
    MemoryLink link(records);
    Environment environment(link);
    struct Pane {
        explicit Pane(Environment& e) : kind(e) {}
        CMemoryKind kind;
        testing::FakeListControl list;
    };
    std::unique_ptr<Pane> pane;
    for (auto _ : state) {
        state.PauseTiming();
        pane.reset(); // the previous fill is freed outside the measurement
        pane = std::make_unique<Pane>(environment);
        state.ResumeTiming();
        pane->kind.Attach(&pane->list); // fetch, merge, insert pass and sort by base address
        benchmark::DoNotOptimize(pane->list.RowCount());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * records));
}
BENCHMARK(BM_RefreshFirstFill)->Arg(4096)->Arg(65536)->Unit(benchmark::kMillisecond);

void BM_RefreshIdentical(benchmark::State& state) {
    const auto records = static_cast<size_t>(state.range(0));
    MemoryLink link(records);
    Environment environment(link);
    CMemoryKind kind(environment);
    testing::FakeListControl list;
    kind.Attach(&list);
    for (auto _ : state) {
        list.ResetCounts();
        kind.Refresh();
        if (list.inserts + list.deletes + list.repaints != 0) {
            state.SkipWithError("an identical refresh changed rows");
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * records));
}
BENCHMARK(BM_RefreshIdentical)->Arg(4096)->Arg(65536)->Unit(benchmark::kMillisecond);

// The baseline: the same bytes arriving over loopback TCP into a receive
// buffer, each record copied out of it as the stream hands it to the list.
void BM_RecordsArriveBuffered(benchmark::State& state) {
    const auto records = static_cast<size_t>(state.range(0));
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(listener, 1);
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    int client = socket(AF_INET, SOCK_STREAM, 0);
    connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address);
    int server = accept(listener, nullptr, nullptr);
    const auto& map = Map(records);
    std::vector<uint8_t> record(kSize), buffer(kReceiveBytes);
    for (auto _ : state) {
        std::thread sender([&] {
            size_t sent = 0;
            while (sent < map.size()) {
                const ssize_t n = send(server, map.data() + sent, map.size() - sent, 0);
                if (n <= 0) {
                    break;
                }
                sent += static_cast<size_t>(n);
            }
        });
        size_t begin = 0, end = 0;
        for (size_t i = 0; i <= records; ++i) {
            size_t got = 0;
            while (got < kSize) {
                if (begin == end) {
                    const ssize_t n = recv(client, buffer.data(), buffer.size(), 0);
                    if (n <= 0) {
                        break;
                    }
                    begin = 0;
                    end = static_cast<size_t>(n);
                }
                const size_t take = std::min(kSize - got, end - begin);
                std::memcpy(record.data() + got, buffer.data() + begin, take);
                begin += take;
                got += take;
            }
            benchmark::DoNotOptimize(record.data());
        }
        sender.join();
    }
    close(client);
    close(server);
    close(listener);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * records));
}
BENCHMARK(BM_RecordsArriveBuffered)->Arg(4096)->Arg(65536)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
