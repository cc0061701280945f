// The records the agent sends for each list kind (processes, threads,
// modules, handles, windows, heaps, memory), read through the list kinds'
// link port over a connected link, merged into each kind's store, sorted by
// every column and formatted cell by cell. The input's first byte picks the
// device (x86 or ARM, OS 4 or 5, global memory view); the rest is the reply.
#include "fake_list_control.h"
#include "kinglet/link/list_link_adapter.h"
#include "kinglet/lists/handle_kind.h"
#include "kinglet/lists/heap_kind.h"
#include "kinglet/lists/memory_kind.h"
#include "kinglet/lists/module_kind.h"
#include "kinglet/lists/process_kind.h"
#include "kinglet/lists/thread_kind.h"
#include "kinglet/lists/window_kind.h"
#include "link_with_replies.h"

#include <cstddef>
#include <cstdint>
#include <numeric>

namespace {

using namespace kinglet::lists;

class Environment final : public IKindEnvironment {
public:
    Environment(IListLink& link, bool globalMemory) : m_link(link), m_global(globalMemory) {}
    IListLink* ListLink() override { return &m_link; }
    uint32_t SelectedProcessId() override { return 0x42; }
    bool ViewGlobalMemory() override { return m_global; }

private:
    IListLink& m_link;
    bool m_global;
};

// Every cell of every row in every column, sorted by each column in turn.
void ReadEveryCell(CDeviceListKind& kind, testing::FakeListControl& list) {
    kind.Shown().resize(kind.PrimaryColumns().size());
    std::iota(kind.Shown().begin(), kind.Shown().end(), 0);
    kind.RebuildHeader();
    for (int position = 0; position < static_cast<int>(kind.Shown().size()); ++position) {
        kind.OnColumnClick(position);
        for (int row = 0; row < list.RowCount(); ++row) {
            if (kind.RecordOfRow(row) == nullptr)
                __builtin_trap(); // a row without its record
            (void)kind.GetCellText(row, position);
            (void)kind.RowHighlight(row);
        }
    }
}

template <class Kind>
void ReadKind(const uint8_t* data, size_t size, const kinglet::platman::DeviceInformation& device,
              bool globalMemory) {
    kinglet::fuzz::WithReplies(
        data, size,
        [globalMemory](kinglet::link::CDeviceLink& link) {
            kinglet::link::CListLinkAdapter adapter(link);
            Environment environment(adapter, globalMemory);
            Kind kind(environment);
            testing::FakeListControl list;
            kind.Attach(&list); // the first refresh
            ReadEveryCell(kind, list);
            kind.Refresh(); // what is left of the reply, merged into the records
            ReadEveryCell(kind, list);
            if (static_cast<size_t>(list.RowCount()) > kind.Store().Count())
                __builtin_trap();
        },
        &device);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const uint8_t choice = data[0];
    kinglet::platman::DeviceInformation device;
    device.processorArchitecture = (choice & 1) ? kArchitectureX86 : kArchitectureArm;
    device.osMajor = (choice & 2) ? 4 : 5;
    const bool globalMemory = (choice & 4) != 0;
    ++data;
    --size;
    ReadKind<CProcessKind>(data, size, device, globalMemory);
    ReadKind<CThreadKind>(data, size, device, globalMemory);
    ReadKind<CModuleKind>(data, size, device, globalMemory);
    ReadKind<CHandleKind>(data, size, device, globalMemory);
    ReadKind<CWindowKind>(data, size, device, globalMemory);
    ReadKind<CHeapKind>(data, size, device, globalMemory);
    ReadKind<CMemoryKind>(data, size, device, globalMemory);
    return 0;
}
