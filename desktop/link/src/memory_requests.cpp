// Requests about memory, files and debug zones.
#include "kinglet/link/link_access.h"
#include "kinglet/link/requests.h"
#include "kinglet/protocol/command_catalogue.h"
#include "link_io.h"

#include <algorithm>

namespace kinglet::link {

using namespace detail;
using namespace protocol;

namespace {

// Last-error value that tells a caller of DevGetPhysicalPages that its array was too small, apart
// from the other reasons for false.
constexpr uint32_t kNotEnoughMemory = 8;

// Takes exactly one of three bits. A mix such as 6 is refused, and all three leave bit 0 free,
// which DevFindFiles uses for its recurse flag.
bool IsSearchMode(uint32_t mode) {
    return mode == 2 || mode == 4 || mode == 8;
}

} // namespace

// The query value is refused because the same command with that mask is what DevQueryDebugZones
// sends, and it then waits for a record that nobody would read here.
bool DevSetDebugZones(uint32_t zoneMask, uint32_t target, bool byProcess) {
    if (zoneMask == kDebugZoneQuery)
        return false;
    return Notify(CMD_DEBUG_ZONES, byProcess ? 1 : 0, Payload().U32(target).U32(zoneMask));
}

// Sends the set request with the query value as its mask, then reads one record into the caller's
// span.
bool DevQueryDebugZones(uint32_t target, bool byProcess,
                        std::span<std::byte, kDebugZoneRecordSize> record) {
    CDeviceLink* link = ConnectedLink();
    if (!link)
        return false;
    Payload payload;
    payload.U32(target).U32(kDebugZoneQuery);
    if (!TransactRequest(link, CMD_DEBUG_ZONES, record.data(), kDebugZoneRecordSize,
                         byProcess ? 1 : 0, payload.data(), payload.size()))
        return false;
    DebugZoneRef zones(record);
    if (!IsFailedZoneQuery(zones))
        return true;
    // In a failed answer the mask field holds an error code. It moves to the last error and the
    // field is zeroed, so that the caller cannot take the code for a mask.
    SetLastError(zones.ZoneMask());
    zones.SetZoneMask(0);
    return false;
}

// The device first names its chunk size, then sends the memory in pieces of that size with a
// shorter last one. For 10000 bytes and a chunk of 4096 the reads are 4096, 4096 and 1808.
std::optional<std::vector<std::byte>> DevReadPhysical(uint32_t physicalAddress,
                                                      uint32_t byteCount) {
    CDeviceLink* link = ConnectedLink();
    if (!link)
        return std::nullopt;
    Payload payload;
    payload.U32(byteCount);
    std::byte chunkReply[4];
    if (!TransactRequest(link, CMD_READ_PHYSICAL, chunkReply, sizeof chunkReply, physicalAddress,
                         payload.data(), payload.size()))
        return std::nullopt;
    const uint32_t chunk = protocol::LoadLE<uint32_t>(chunkReply);
    // With a chunk of zero the loop below would never advance.
    if (chunk == 0)
        return std::nullopt;
    std::vector<std::byte> memory(byteCount);
    for (uint32_t done = 0; done < byteCount;) {
        const uint32_t piece = std::min(chunk, byteCount - done);
        if (!ReadExact(link, memory.data() + done, piece))
            return std::nullopt;
        done += piece;
    }
    return memory;
}

// On entry capacity is the room in pages, on success the number stored. If the device lists 5
// pages and capacity is 3, three are stored, capacity stays 3 and the result is false with the
// last error set.
bool DevGetPhysicalPages(uint32_t address, uint32_t byteCount, uint32_t* pages,
                         uint32_t& capacity) {
    CDeviceLink* link = ConnectedLink();
    if (!link)
        return false;
    Payload payload;
    payload.U32(byteCount);
    if (!SendRequest(link, CMD_GET_PHYSICAL_PAGES, address, payload.data(), payload.size()))
        return false;
    const auto count = ReadCount(link, kMaxPhysicalPages);
    if (!count || *count == 0)
        return false;
    // The whole list is read even when the caller has less room, since unread entries would be
    // taken for the start of the next reply.
    std::vector<std::byte> list(*count * 4);
    if (!ReadExact(link, list.data(), static_cast<uint32_t>(list.size())))
        return false;
    const uint32_t kept = std::min(*count, capacity);
    for (uint32_t i = 0; i < kept; ++i)
        pages[i] = protocol::LoadLE<uint32_t>(list.data() + 4 * i);
    if (*count > capacity) {
        SetLastError(kNotEnoughMemory);
        return false;
    }
    capacity = *count;
    return true;
}

// A count below byteCount still succeeds, and only bytesRead reveals it. bytesRead may be null and
// is left alone on failure.
bool DevReadMemory(uint32_t processId, uint32_t address, void* buffer, uint32_t byteCount,
                   uint32_t* bytesRead) {
    CDeviceLink* link = ConnectedLink();
    if (!link)
        return false;
    Payload payload;
    payload.U32(address).U32(byteCount);
    if (!SendRequest(link, CMD_READ_MEMORY, processId, payload.data(), payload.size()))
        return false;
    const auto count = ReadCount(link, byteCount);
    if (!count || *count == 0)
        return false;
    if (!ReadExact(link, buffer, *count))
        return false;
    if (bytesRead)
        *bytesRead = *count;
    return true;
}

// False covers a bad mode, a failed request and an empty result alike; records is emptied first,
// so nothing old survives. An absent folder is sent as empty text.
bool DevFindFiles(std::u16string_view pattern, std::optional<std::u16string_view> folder,
                  bool recurse, uint32_t mode, std::vector<FindRecord>& records) {
    constexpr uint32_t kRecordSize = FindRecord::kSize;
    records.clear();
    if (!IsSearchMode(mode))
        return false;
    CDeviceLink* link = ConnectedLink();
    if (!link)
        return false;
    Payload payload;
    payload.Text(pattern).Text(folder.value_or(std::u16string_view())).Nul();
    // Bit 0 carries recurse beside the mode: a recursive search in mode 4 sends 5.
    if (!SendRequest(link, CMD_FIND_FILES, (recurse ? 1u : 0u) | mode, payload.data(),
                     payload.size()))
        return false;
    for (;;) {
        FindRecord record;
        uint32_t read = 0;
        // The size is checked before the record is looked at, so a partly filled one is never
        // judged. A broken read ends the list like the end marker does, and records gathered so
        // far are kept.
        if (platman::Failed(link->Read(record.bytes().data(), kRecordSize, &read)) ||
            read != kRecordSize || record.view().IsEndOfList())
            break;
        records.push_back(record);
    }
    return !records.empty();
}

} // namespace kinglet::link
