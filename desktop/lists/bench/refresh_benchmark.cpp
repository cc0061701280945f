// The list refresh against the time its records take to arrive: a whole
// address-space memory map of 65,536 records of 552 bytes, merged into the
// memory kind's store and its rows (first fill and an identical second
// refresh), and the same bytes read record by record from a loopback TCP
// socket as the baseline.
#include "../tests/fake_list_control.h"

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <cstring>
#include <kinglet/lists/list_requests.h>
#include <kinglet/lists/memory_kind.h>
#include <kinglet/protocol/memory_records.h>
#include <memory>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace kinglet::lists;

constexpr size_t kRecords = 65536;
constexpr size_t kSize = kMemoryRecordSize;

// Builds the reply as the device would send it, with one more record than kRecords to mark the end
// of the list.
std::vector<uint8_t> MemoryMap() {
    std::vector<uint8_t> bytes((kRecords + 1) * kSize, 0);
    // Two records share each 64 KB step: 0 gives base 0x10000, 1 gives 0x10001 and 2 gives
    // 0x20000. The last one, 65535, gives 0x80000001, which still fits in 32 bits, so the bases
    // are distinct and already ascending.
    for (size_t i = 0; i < kRecords; ++i) {
        uint8_t* record = &bytes[i * kSize];
        // Regions 64 KB apart, each followed by a sub-block row (bit 0 set).
        const uint32_t base = static_cast<uint32_t>((i / 2) << 16) + 0x10000 + (i % 2);
        kinglet::protocol::RegionSummaryRef region(record +
                                                   kinglet::protocol::MemoryLayout::Region.offset);
        region.SetAllocationBase(base);
        region.SetRegionSize(0x1000);
        region.SetRegionType(i % 3 == 0 ? 0x10000 : 0x20000);
    }
    // A reader that goes on until the end record depends on this one; without it, the next read
    // would run off the data and fail.
    kinglet::protocol::MemoryRef(&bytes[kRecords * kSize]).MakeEndOfList();
    return bytes;
}

// Plays the device from memory, so a refresh is charged with one copy per read and no waiting. It
// keeps a reference to the bytes, which must outlive it.
class MemoryLink : public IListLink {
public:
    explicit MemoryLink(const std::vector<uint8_t>& bytes) : m_bytes(bytes) {}
    bool IsConnected() const override { return true; }
    uint16_t CpuArchitecture() const override { return 5; }
    uint16_t OsMajor() const override { return 5; }
    bool SendListRequest(uint32_t, uint32_t) override {
        // Each request starts the same map from the beginning, which is what makes repeated
        // refreshes identical.
        m_position = 0;
        return true;
    }
    bool ReadReply(std::span<uint8_t> out) override {
        // A read that would pass the end fails as a whole and leaves the position where it was.
        if (m_position + out.size() > m_bytes.size()) {
            return false;
        }
        std::memcpy(out.data(), m_bytes.data() + m_position, out.size());
        m_position += out.size();
        return true;
    }

private:
    const std::vector<uint8_t>& m_bytes;
    size_t m_position = 0;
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

const std::vector<uint8_t>& Map() {
    // Built on the first call and kept for the whole run. The benchmarks call Map() before their
    // timed loops, so building it is not measured.
    static const std::vector<uint8_t> map = MemoryMap();
    return map;
}

void BM_RefreshFirstFill(benchmark::State& state) {
    MemoryLink link(Map());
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
        // A new kind and a new list for each iteration, since a second Attach on a filled store
        // would not measure the first fill.
        pane = std::make_unique<Pane>(environment);
        state.ResumeTiming();
        pane->kind.Attach(&pane->list); // fetch, merge, insert pass and sort by base address
        benchmark::DoNotOptimize(pane->list.RowCount());
    }
    // Counts the rows only and leaves out the end record.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kRecords));
}
BENCHMARK(BM_RefreshFirstFill)->Unit(benchmark::kMillisecond);

void BM_RefreshIdentical(benchmark::State& state) {
    MemoryLink link(Map());
    Environment environment(link);
    CMemoryKind kind(environment);
    testing::FakeListControl list;
    // Does the first fill before timing starts, so each measured refresh meets a store that
    // already holds the same records.
    kind.Attach(&list);
    for (auto _ : state) {
        // Clears the counts of the fill or of the previous round, so the check below sees this
        // refresh alone.
        list.ResetCounts();
        kind.Refresh();
        // Guards the meaning of the figure: a refresh that touched rows would be timing different
        // work.
        if (list.inserts + list.deletes + list.repaints != 0) {
            state.SkipWithError("an identical refresh changed rows");
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kRecords));
}
BENCHMARK(BM_RefreshIdentical)->Unit(benchmark::kMillisecond);

// The baseline: the same bytes arriving over loopback TCP, read one record per receive.
void BM_RecordsArriveOverLoopback(benchmark::State& state) {
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port was left at 0, so the system picks a free one. getsockname then writes it back into
    // address, and it has to do so before the client connects to that address.
    bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(listener, 1);
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    int client = socket(AF_INET, SOCK_STREAM, 0);
    // One thread can do both ends here, because the listening socket completes the connection in
    // its queue before accept is called.
    connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address);
    int server = accept(listener, nullptr, nullptr);
    const auto& map = Map();
    std::vector<uint8_t> record(kSize);
    for (auto _ : state) {
        // Sending needs its own thread: the map is about 36 MB, far more than socket buffers
        // usually hold, so a send on the reading thread would block with nobody to drain it.
        std::thread sender([&] {
            size_t sent = 0;
            while (sent < map.size()) {
                // May take only part of what is offered, so the loop continues from the number of
                // bytes accepted.
                const ssize_t n = send(server, map.data() + sent, map.size() - sent, 0);
                if (n <= 0) {
                    break;
                }
                sent += static_cast<size_t>(n);
            }
        });
        // Runs up to and including kRecords to take in the end record too. Otherwise its bytes
        // would be left for the next iteration.
        for (size_t i = 0; i <= kRecords; ++i) {
            size_t got = 0;
            // TCP keeps no record boundaries, so one receive may bring less than a record, and the
            // loop collects the rest.
            while (got < kSize) {
                const ssize_t n = recv(client, record.data() + got, kSize - got, 0);
                if (n <= 0) {
                    break;
                }
                got += static_cast<size_t>(n);
            }
        }
        // Waits for the sender before the next iteration starts another one on the same socket.
        sender.join();
    }
    close(client);
    close(server);
    close(listener);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kRecords));
}
BENCHMARK(BM_RecordsArriveOverLoopback)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
