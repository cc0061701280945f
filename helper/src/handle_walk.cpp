#include "handle_walk.h"

#include <ceapi/ceapi.h>
#include <kinglet/protocol/helper_interface.h>

#include <cstring>
#include <string>
#include <vector>

#include "helper_state.h"
#include "kernel_access.h"

namespace kinglet::helper {
namespace {

using namespace kinglet::helper::layout;

constexpr uint32_t kRecordSize = protocol::kHandleRecordSize;
constexpr uint32_t kWalkSignature = 0x00CDAB9F;
constexpr uint32_t kTagW32D = 0x44323357;  // "W32D"
constexpr uint32_t kTagPFSD = 0x44534650;  // "PFSD"
constexpr uint32_t kMaxRing = 1u << 20;

// The walk state a walk handle points at: the layout the caller may check.
struct HandleWalk {
    uint32_t one = 1;
    uint32_t signature = kWalkSignature;
    uint32_t next = 0;
    uint32_t count = 0;
    uint8_t* records = nullptr;
};

struct WalkFilter {
    uint32_t type = 0;              // 0 every type, 254 critical sections, else that type
    uint32_t processObject = 0;     // 0: every process
    uint32_t accessKey = 0;
    uint8_t slot = 0;
};

void Put32(uint8_t* out, size_t at, uint32_t value) { std::memcpy(out + at, &value, 4); }

void PutText(uint8_t* out, size_t at, const std::u16string& text, size_t maxUnits) {
    const size_t units = std::min(text.size(), maxUnits);
    std::memcpy(out + at, text.data(), 2 * units);
}

bool RecordPasses(uint32_t record, const WalkFilter& filter) {
    if (filter.type != 0 && TypeOfRecord(record) != filter.type) {
        return false;
    }
    return filter.processObject == 0 ||
           (ReadU32(record + handle_record::kAccessLock) & filter.accessKey) != 0;
}

template <class Visit> void ForEachRing(Visit&& visit) {
    const uint32_t head = State().handleListHead;
    uint32_t record = head;
    for (uint32_t n = 0; record != 0 && n < kMaxRing; ++n) {
        visit(record);
        record = ReadU32(record + handle_record::kNext);
        if (record == head) {
            break;
        }
    }
}

template <class Visit> void ForEachCriticalSection(const WalkFilter& filter, Visit&& visit) {
    const uint32_t list = State().criticalSectionList;
    if (list == 0) {
        return;
    }
    uint32_t record = ReadU32(list);
    for (uint32_t n = 0; record != 0 && n < kMaxRing; ++n) {
        if (filter.processObject == 0 || ReadU8(record + critical_section::kOwnerSlot) == filter.slot) {
            visit(record);
        }
        record = ReadU32(record + critical_section::kNext);
    }
}

// The device manager's process, whose slot holds the device records.
uint32_t DeviceManagerBase() {
    for (uint32_t index = 0; index < kProcessTableEntries; ++index) {
        const uint32_t entry = ProcessEntry(index);
        const uint32_t base = ReadU32(entry + process::kMemoryBase);
        if (base != 0 && ReadText(ReadU32(entry + process::kName), 16) == u"device.exe") {
            return base;
        }
    }
    return 0;
}

void FillSyncDetails(uint8_t type, uint32_t object, uint8_t* out) {
    switch (type) {
    case kEvent:
        ReadBytes(object + event::kFlags, out + 36, 4);
        PutText(out, 40, ReadNameStructure(ReadU32(object + event::kName), 259), 260);
        Put32(out, 560, ReadU32(object + event::kWord));
        break;
    case kMutex: {
        ReadBytes(object + mutex::kFlags, out + 36, 4);
        const uint32_t owner = ReadU32(object + mutex::kOwner);
        Put32(out, 40, owner ? ReadU32(owner + thread::kId) : 0);
        PutText(out, 44, ReadNameStructure(ReadU32(object + mutex::kName), 259), 260);
        break;
    }
    case kSemaphore:
        Put32(out, 36, ReadU32(object + semaphore::kCount));
        Put32(out, 40, ReadU32(object + semaphore::kMaximum));
        Put32(out, 44, ReadU32(object + semaphore::kPending));
        PutText(out, 48, ReadNameStructure(ReadU32(object + semaphore::kName), 259), 260);
        break;
    case kType6: {
        // Each of the object's first four bytes as a sign-extended u16.
        int8_t bytes[4] = {};
        ReadBytes(object, bytes, sizeof bytes);
        for (size_t i = 0; i < 4; ++i) {
            const auto widened = static_cast<uint16_t>(static_cast<int16_t>(bytes[i]));
            std::memcpy(out + 36 + 2 * i, &widened, 2);
        }
        break;
    }
    case kFileMapping:
        ReadBytes(object + mapping::kWords, out + 36, 24);
        PutText(out, 60, ReadNameStructure(ReadU32(object + mapping::kName), 259), 260);
        Put32(out, 580, ReadU32(object + mapping::kWord36));
        ReadBytes(object + mapping::kBytes40, out + 584, 4);
        break;
    default: break;
    }
}

void FillDeviceDetails(uint32_t object, uint32_t deviceBase, uint8_t* out) {
    const uint32_t open = SlotAbsolute(object, deviceBase);
    size_t at = 36;
    for (uint32_t word : device_manager::kOpenWords) {
        Put32(out, at, ReadU32(open + word));
        at += 4;
    }
    const uint32_t device = SlotAbsolute(ReadU32(open + device_manager::kOpenDevice), deviceBase);
    if (device == 0) {
        return;
    }
    if (State().osMajor >= 5) {
        for (uint32_t word = 8; word <= 64; word += 4) {
            Put32(out, 52 + (word - 8), ReadU32(device + word));
        }
        const uint16_t word68 = ReadU16(device + 68);
        std::memcpy(out + 112, &word68, 2);
        Put32(out, 116, ReadU32(device + 72));
        Put32(out, 120, ReadU32(device + 76));
        Put32(out, 124, ReadU32(device + 100));
        size_t text = 128;
        for (uint32_t i = 0; i < 4 && text < 648; ++i) {
            const std::u16string piece =
                ReadText(SlotAbsolute(ReadU32(device + device_manager::kOs5Strings + 4 * i), deviceBase), 259);
            const size_t room = (648 - text) / 2;
            const size_t units = std::min(piece.size(), room > 0 ? room - 1 : 0);
            std::memcpy(out + text, piece.data(), 2 * units);
            text += 2 * (units + 1);
        }
    } else {
        for (uint32_t word = 8; word <= 56; word += 4) {
            Put32(out, 52 + (word - 8), ReadU32(device + word));
        }
        Put32(out, 108, ReadU32(device + 64));
        Put32(out, 112, ReadU32(device + 68));
        ReadBytes(device + device_manager::kOs4Prefix, out + 116, 6);
        const uint16_t word78 = ReadU16(device + 78);
        std::memcpy(out + 122, &word78, 2);
        Put32(out, 124, ReadU32(device + 80));
        Put32(out, 128, ReadU32(device + 84));
    }
    const uint32_t holder = SlotAbsolute(ReadU32(device + device_manager::kDeviceNameHolder), deviceBase);
    if (holder != 0) {
        const uint32_t name = SlotAbsolute(ReadU32(holder + device_manager::kNameHolderName), deviceBase);
        PutText(out, 648, ReadText(name, 259), 259);
    }
}

void FillFileDetails(uint32_t object, uint32_t processBase, uint8_t* out) {
    if (object == 1) {
        PutText(out, 36, u"StoreMgr", 63);
        return;
    }
    const uint32_t file = SlotAbsolute(object, processBase);
    const uint32_t identifier = (ReadU32(file + 24) & 0x0FFFFFFFu) | 0xE0000000u;
    const ceapi::Guid volume{};
    ceapi::ObjectStoreInfo info{};
    info.size = sizeof info;
    if (CeOidGetInfoEx2(&volume, identifier, &info)) {
        PutText(out, 36, std::u16string(info.fileName, std::char_traits<char16_t>::length(info.fileName)), 63);
    }
}

void FillHandleRecord(uint32_t record, const WalkFilter& filter, uint32_t deviceBase,
                      uint32_t processBase, uint8_t* out) {
    std::memset(out, 0, kRecordSize);
    Put32(out, 0, kRecordSize);
    Put32(out, 4, ReadU32(record + handle_record::kValue));
    Put32(out, 8, ReadU32(record + handle_record::kAccessLock));
    const uint32_t references = ReadU32(record + handle_record::kReferences);
    if (references < handle_record::kCountTableThreshold) {
        Put32(out, 12, references);
        Put32(out, 16, references);
    } else {
        uint16_t counts[32] = {};
        ReadBytes(references, counts, sizeof counts);
        uint32_t total = 0;
        for (uint16_t count : counts) {
            total += count;
        }
        Put32(out, 12, total);
        Put32(out, 16, filter.processObject ? counts[filter.slot % 32] : total);
    }
    const uint32_t classRecord = ReadU32(record + handle_record::kClass);
    const uint8_t type = classRecord ? ReadU8(classRecord + class_record::kType) : 0;
    const uint32_t tag = classRecord ? ReadU32(classRecord + class_record::kTag) : 0;
    const uint32_t object = ReadU32(record + handle_record::kObject);
    Put32(out, 20, type);
    Put32(out, 24, tag);
    Put32(out, 28, object);
    Put32(out, 32, ReadU32(record + handle_record::kInformation));
    if (object == 0) {
        return;
    }
    if (type == kSocket) {
        if (deviceBase != 0) {
            const uint32_t socket = SlotAbsolute(object, deviceBase);
            size_t at = 36;
            for (uint32_t word : kSocketWords) {
                Put32(out, at, ReadU32(socket + word));
                at += 4;
            }
        }
    } else {
        FillSyncDetails(type, object, out);
    }
    if (tag == kTagW32D && deviceBase != 0) {
        FillDeviceDetails(object, deviceBase, out);
    } else if (tag == kTagPFSD) {
        FillFileDetails(object, processBase, out);
    }
}

void FillCriticalSection(uint32_t record, uint8_t* out) {
    std::memset(out, 0, kRecordSize);
    Put32(out, 0, kRecordSize);
    Put32(out, 4, record);
    Put32(out, 8, 1u << (ReadU8(record + critical_section::kOwnerSlot) & 31));
    Put32(out, 12, 1);
    Put32(out, 16, 1);
    Put32(out, 20, kCriticalSection);
    const char16_t crit[2] = {u'C', u'R'};
    std::memcpy(out + 24, crit, 4);
    Put32(out, 28, ReadU32(record + critical_section::kUserSection));
    Put32(out, 32, ReadU32(record + critical_section::kNext));
}

bool RecordBufferOk(const void* record) {
    uint32_t size = 0;
    if (record != nullptr) {
        std::memcpy(&size, record, 4);
    }
    if (size != kRecordSize) {
        SetLastError(ceapi::error::kInvalidParameter);
        return false;
    }
    return true;
}

// Walk handles are host pointers handed out as 32-bit handles; the library
// keeps them in a table so that a 64-bit host pointer is never cut.
std::vector<HandleWalk*>& Walks() {
    static std::vector<HandleWalk*> walks;
    return walks;
}

uint32_t HandleFor(HandleWalk* walk) {
    auto& walks = Walks();
    walks.push_back(walk);
    return static_cast<uint32_t>(walks.size());
}

HandleWalk* Lookup(uint32_t handle) {
    auto& walks = Walks();
    if (handle == 0 || handle > walks.size() || walks[handle - 1] == nullptr) {
        SetLastError(ceapi::error::kInvalidHandle);
        return nullptr;
    }
    HandleWalk* walk = walks[handle - 1];
    if (walk->one != 1 || walk->signature != kWalkSignature) {
        SetLastError(ceapi::error::kInvalidHandle);
        return nullptr;
    }
    return walk;
}

}  // namespace

uint32_t OpenHandleList(uint32_t flags, uint32_t processId) {
    if ((flags & 1) == 0) {
        SetLastError(ceapi::error::kInvalidParameter);
        return protocol::kHandleListError;
    }
    KernelScope kernel(true);
    WalkFilter filter;
    filter.type = flags >> 16;
    uint32_t processBase = 0;
    if (processId != 0) {
        filter.processObject = ObjectOf(processId, kProcess);
        if (filter.processObject == 0) {
            SetLastError(ceapi::error::kInvalidHandle);
            return protocol::kHandleListError;
        }
        filter.accessKey = ReadU32(filter.processObject + process::kAccessKey);
        filter.slot = ReadU8(filter.processObject + process::kSlot);
        processBase = ReadU32(filter.processObject + process::kMemoryBase);
    }
    std::vector<uint32_t> handles;
    std::vector<uint32_t> sections;
    if (filter.type != kCriticalSection) {
        ForEachRing([&](uint32_t record) {
            if (RecordPasses(record, filter)) {
                handles.push_back(record);
            }
        });
    }
    // Critical sections are listed only when asked for by the filter 254.
    if (filter.type == kCriticalSection) {
        ForEachCriticalSection(filter, [&](uint32_t record) { sections.push_back(record); });
    }
    const size_t count = handles.size() + sections.size();
    if (count == 0) {
        SetLastError(0);
        return 0;
    }
    auto* walk = new (std::nothrow) HandleWalk;
    uint8_t* records = walk ? new (std::nothrow) uint8_t[count * kRecordSize] : nullptr;
    if (records == nullptr) {
        delete walk;
        SetLastError(ceapi::error::kOutOfMemory);
        return protocol::kHandleListError;
    }
    walk->records = records;
    const uint32_t deviceBase = DeviceManagerBase();
    uint32_t filled = 0;
    for (uint32_t record : handles) {
        uint32_t probe = 0;
        if (!CeCopyFromDevice(&probe, record, 4)) {
            continue;  // the ring changed meanwhile
        }
        FillHandleRecord(record, filter, deviceBase, processBase, records + filled * kRecordSize);
        ++filled;
    }
    for (uint32_t record : sections) {
        FillCriticalSection(record, records + filled * kRecordSize);
        ++filled;
    }
    walk->count = filled;
    return HandleFor(walk);
}

int32_t FirstHandle(uint32_t handle, void* record) {
    HandleWalk* walk = Lookup(handle);
    if (walk == nullptr || !RecordBufferOk(record) || walk->count == 0) {
        return 0;
    }
    std::memcpy(record, walk->records, kRecordSize);
    walk->next = 1;
    return 1;
}

int32_t NextHandle(uint32_t handle, void* record) {
    HandleWalk* walk = Lookup(handle);
    if (walk == nullptr || !RecordBufferOk(record) || walk->next >= walk->count) {
        return 0;
    }
    std::memcpy(record, walk->records + walk->next * kRecordSize, kRecordSize);
    ++walk->next;
    return 1;
}

int32_t CloseHandleList(uint32_t handle) {
    HandleWalk* walk = Lookup(handle);
    if (walk == nullptr) {
        return 0;
    }
    Walks()[handle - 1] = nullptr;
    delete[] walk->records;
    delete walk;
    return 1;
}

}  // namespace kinglet::helper
