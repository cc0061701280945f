// CMD_QUERY_REGION, CMD_GET_PHYSICAL_PAGES and CMD_READ_MEMORY.
#include "ceapi/memory.h"
#include "command_handlers.h"
#include "kernel_mode_scope.h"
#include "kinglet/protocol/memory_records.h"
#include "payload.h"
#include "platform_memory_query.h"
#include "region_query.h"
#include "stream_io.h"

#include <algorithm>
#include <memory>
#include <new>

namespace kinglet::agent {
namespace {

constexpr uint32_t kPageSize = 0x1000;
// The kernel data page's byte that holds the page-frame shift.
constexpr uint32_t kPageFrameShiftAddress = 0xFFFFCB08;
// Protections that allow reading: read, read-write, execute-read, execute-read-write.
constexpr uint32_t kReadableProtections = 0x66;
// The largest memory read served at once; a larger count gets this many bytes.
constexpr uint32_t kMaxMemoryRead = 16u << 20;

uint8_t PageFrameShift() {
    KernelModeScope kernel;
    uint8_t shift = 0;
    CeCopyFromDevice(&shift, kPageFrameShiftAddress, sizeof shift);
    return shift;
}

// The byte count cut so that the range covers at most `pages` pages.
uint32_t ClampToPages(uint32_t address, uint32_t size, uint32_t pages) {
    const uint64_t limit = uint64_t{pages} * kPageSize - (address & (kPageSize - 1));
    return static_cast<uint32_t>(std::min<uint64_t>(size, limit));
}

// Copies what can be read of the range, page by page, into buffer; returns the
// bytes copied (a fault ends the copy at the page before it).
uint32_t CopyReadable(uint8_t* buffer, uint32_t address, uint32_t size) {
    uint32_t done = 0;
    while (done < size) {
        const uint32_t at = address + done;
        const uint32_t piece = std::min(size - done, kPageSize - (at & (kPageSize - 1)));
        if (CeCopyFromDevice(buffer + done, at, piece) == 0) {
            break;
        }
        done += piece;
    }
    return done;
}

} // namespace

int HandleQueryRegion(AgentSession& session, uint32_t param, const uint8_t*) {
    RegionInfo region;
    QueryRegion(PlatformMemoryQuery(), param, region);
    WriteBytes(*session.stream, &region, sizeof region);
    return 1;
}

int HandleGetPhysicalPages(AgentSession& session, uint32_t param, const uint8_t* payload) {
    uint32_t frames[protocol::kMaxPhysicalPages] = {};
    uint32_t count = 0;
    // A range of more pages than the table holds is cut to its first 100 pages.
    const uint32_t size = ClampToPages(param, payload != nullptr ? PayloadU32(payload, 0) : 0,
                                       protocol::kMaxPhysicalPages);
    if (size != 0 && LockPages(param, size, frames, ceapi::kLockPagesQueryOnly) != 0) {
        const uint8_t shift = PageFrameShift();
        while (count < protocol::kMaxPhysicalPages && frames[count] != 0) {
            frames[count] <<= shift;
            ++count;
        }
    }
    if (WriteU32(*session.stream, count) && count != 0) {
        WriteBytes(*session.stream, frames, count * sizeof frames[0]);
    }
    return 1;
}

int HandleReadMemory(AgentSession& session, uint32_t, const uint8_t* payload) {
    const uint32_t address = payload != nullptr ? PayloadU32(payload, 0) : 0;
    const uint32_t wanted = payload != nullptr ? PayloadU32(payload, 4) : 0;
    std::unique_ptr<uint8_t[]> buffer;
    uint32_t count = 0;
    {
        KernelModeScope kernel(/*allSlots=*/true);
        ceapi::MemoryBasicInformation info{};
        if (wanted != 0 && VirtualQuery(address, &info, sizeof info) == sizeof info &&
            (info.protect & kReadableProtections) != 0) {
            // Only what lies inside the region, read into a buffer first, so the
            // count announced is the count that follows.
            const uint64_t regionEnd = uint64_t{info.baseAddress} + info.regionSize;
            const uint64_t inRegion = regionEnd > address ? regionEnd - address : 0;
            const uint32_t size =
                static_cast<uint32_t>(std::min<uint64_t>({wanted, inRegion, kMaxMemoryRead}));
            buffer.reset(new (std::nothrow) uint8_t[size]);
            if (buffer) {
                count = CopyReadable(buffer.get(), address, size);
            }
        }
    }
    if (WriteU32(*session.stream, count) && count != 0) {
        WriteBytes(*session.stream, buffer.get(), count);
    }
    return 1;
}

} // namespace kinglet::agent
