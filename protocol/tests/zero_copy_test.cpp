// Field reads are views over the caller's bytes: reading every kind of field of
// a record allocates nothing. Global operator new is replaced in this test
// binary to watch for it.
#include "kinglet/protocol/protocol.h"

#include <atomic>
#include <cstdlib>
#include <gtest/gtest.h>
#include <new>

namespace {
std::atomic<std::size_t> g_allocations{0};
} // namespace

void* operator new(std::size_t size) {
    ++g_allocations;
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace kinglet::protocol {
namespace {

TEST(ZeroCopy, ReadingFieldsOfAStoredRecordDoesNotAllocate) {
    ThreadX86Record thread;
    thread.ref().SetStartModule(u"coredll.dll");
    thread.ref().SetCreationTime(1);
    ProcessRecord process;
    PackProcessPathArea(process.ref(), u"\\Windows\\shell.exe", std::u16string_view(u"-a\0\0", 4));
    std::array<char16_t, 260> copy{};

    const std::size_t before = g_allocations;
    uint64_t sink = 0;
    const ThreadX86View view = thread.view();
    sink += view.ThreadId() + view.BasePriority() + view.CreationTime() + view.RunState() +
            view.Eip() + view.FloatSave().size();
    const WireText module = view.StartModule();
    sink += module.CopyTo(copy) + (module == u"coredll.dll");
    const ProcessPathArea area = ReadProcessPathArea(process.view());
    sink += area.path.size() + area.commandLine.size() + process.view().IsEndOfList();
    sink += DetailKindOf(HandleRecord().view()) == HandleDetailKind::None;
    EXPECT_EQ(g_allocations - before, 0u);
    EXPECT_GT(sink, 0u);
}

} // namespace
} // namespace kinglet::protocol
