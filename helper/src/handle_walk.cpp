/*
 * Takes a snapshot of the kernel's handle records or critical sections and hands it out one
 * fixed-size record at a time. Opening a list gathers the addresses of matching kernel records,
 * then decodes them into one array owned by a walk object. The first and next calls copy from that
 * array without reading the kernel again, and closing frees it. The list heads and the OS version
 * come from the shared helper state, so the helper must have started before a list is opened.
 * Type-specific details share the tail of a record, and the object's type or class tag decides
 * which are written.
 */
#include "handle_walk.h"

#include "helper_state.h"
#include "kernel_access.h"

#include <algorithm>
#include <ceapi/ceapi.h>
#include <cstring>
#include <kinglet/protocol/byte_order.h>
#include <kinglet/protocol/handle_record.h>
#include <kinglet/protocol/helper_interface.h>
#include <string>
#include <vector>

namespace kinglet::helper {
namespace {

using namespace kinglet::helper::layout;

constexpr uint32_t kRecordSize = protocol::kHandleRecordSize;
constexpr uint32_t kWalkSignature = 0x00CDAB9F;
constexpr uint32_t kTagW32D = 0x44323357; // "W32D"
constexpr uint32_t kTagPFSD = 0x44534650; // "PFSD"
// Ends a walk after 1,048,576 steps, so a list that changes underway and never leads back to its
// head cannot loop forever.
constexpr uint32_t kMaxRing = 1u << 20;

// The walk state a walk handle points at: the layout the caller may check.
struct HandleWalk {
    // Lookup checks this word and the signature before a walk is used.
    uint32_t one = 1;
    uint32_t signature = kWalkSignature;
    // Index of the record NextHandle copies next. It starts at 0, so NextHandle without a prior
    // FirstHandle begins at the first record.
    uint32_t next = 0;
    // Records actually filled in, which can be fewer than the array has room for.
    uint32_t count = 0;
    // Owned by the walk and released in CloseHandleList.
    std::byte* records = nullptr;
};

// The access key and slot mean something only when processObject is set; otherwise they stay 0 and
// the filters do not consult them.
struct WalkFilter {
    uint32_t type = 0;          // 0 every type, 254 critical sections, else that type
    uint32_t processObject = 0; // 0: every process
    uint32_t accessKey = 0;
    uint8_t slot = 0;
};

namespace wire = kinglet::protocol;

// Up to the field's width of UTF-16 units, without cutting one for a NUL: the
// record is zeroed beforehand.
void PutUnits(std::byte* record, wire::TextField field, const std::u16string& text) {
    // Field widths count UTF-16 units while memcpy counts bytes, hence the factor 2.
    const size_t units = std::min<size_t>(text.size(), field.units);
    std::memcpy(record + field.offset, text.data(), 2 * units);
}

// Kernel bytes copied unchanged into a field of the record.
void ReadInto(std::byte* record, uint32_t address, wire::BytesField field) {
    ReadBytes(address, record + field.offset, field.length);
}

// The access lock is a bit mask, and a record belongs to the process when it shares a bit with the
// process's key. A lock of 0x6 passes for key 0x4 but not for key 0x8.
bool RecordPasses(uint32_t record, const WalkFilter& filter) {
    if (filter.type != 0 && TypeOfRecord(record) != filter.type) {
        return false;
    }
    return filter.processObject == 0 ||
           (ReadU32(record + handle::kAccessLock) & filter.accessKey) != 0;
}

// Visits the head itself first, then follows the links until they return to the head, reach 0 or
// hit the step limit. The head test comes after the step, since testing it before would end the
// walk at once.
template <class Visit> void ForEachRing(Visit&& visit) {
    const uint32_t head = State().handleListHead;
    uint32_t record = head;
    for (uint32_t n = 0; record != 0 && n < kMaxRing; ++n) {
        visit(record);
        record = ReadU32(record + handle::kNext);
        if (record == head) {
            break;
        }
    }
}

// The state holds the address of the kernel word that points at the first section, not the first
// section itself, so one more read is needed than for the ring. This list ends with a zero link.
// An address of 0 means the list was not found at start-up, and nothing is visited.
template <class Visit> void ForEachCriticalSection(const WalkFilter& filter, Visit&& visit) {
    const uint32_t list = State().criticalSectionList;
    if (list == 0) {
        return;
    }
    uint32_t record = ReadU32(list);
    for (uint32_t n = 0; record != 0 && n < kMaxRing; ++n) {
        if (filter.processObject == 0 ||
            ReadU8(record + critical_section::kOwnerSlot) == filter.slot) {
            visit(record);
        }
        record = ReadU32(record + critical_section::kNext);
    }
}

// The device manager's process, whose slot holds the device records.
uint32_t DeviceManagerBase() {
    // Entries with a memory base of 0 are passed over before their name is read. A result of 0
    // makes FillHandleRecord leave out socket and device details.
    for (uint32_t index = 0; index < kProcessTableEntries; ++index) {
        const uint32_t entry = ProcessEntry(index);
        const uint32_t base = ReadU32(entry + process::kMemoryBase);
        if (base != 0 && ReadText(ReadU32(entry + process::kName), 16) == u"device.exe") {
            return base;
        }
    }
    return 0;
}

// Takes the address of the field that points at the name structure, not of the structure itself.
std::u16string NameOf(uint32_t nameField) {
    return ReadNameStructure(ReadU32(nameField), 259);
}

// Expects a record already cleared: types without a case here write nothing and leave their detail
// fields zero.
void FillSyncDetails(uint8_t type, uint32_t object, std::byte* out) {
    switch (type) {
    case kTypeEvent: {
        wire::EventHandleRef ref(out);
        // The four flag bytes are read in one go; the second one is the signalled state.
        uint8_t flags[4] = {};
        ReadBytes(object + event::kFlags, flags, sizeof flags);
        ref.SetEventFlags0(flags[0]);
        ref.SetSignalled(flags[1]);
        ref.SetEventFlags2(flags[2]);
        ref.SetEventFlags3(flags[3]);
        ref.SetEventName(NameOf(object + event::kName));
        ref.SetEventWord(ReadU32(object + event::kData));
        break;
    }
    case kTypeMutex: {
        wire::MutexHandleRef ref(out);
        ref.SetMutexByte0(ReadU8(object + mutex::kListed));
        ref.SetMutexByte1(ReadU8(object + mutex::kListedPrio));
        ref.SetLockCount(ReadU16(object + mutex::kLockCount));
        const uint32_t owner = ReadU32(object + mutex::kOwner);
        // A mutex without an owner reports thread id 0 instead of reading through a null address.
        ref.SetOwnerThreadId(owner ? ReadU32(owner + thread::kId) : 0);
        ref.SetMutexName(NameOf(object + mutex::kName));
        break;
    }
    case kTypeSemaphore: {
        wire::SemaphoreHandleRef ref(out);
        ref.SetCount(ReadU32(object + semaphore::kCount));
        ref.SetMaximumCount(ReadU32(object + semaphore::kMaximum));
        ref.SetPendingCount(ReadU32(object + semaphore::kPending));
        ref.SetSemaphoreName(NameOf(object + semaphore::kName));
        break;
    }
    case kTypeApiSet: {
        // Each of the object's first four bytes as a sign-extended u16.
        int8_t bytes[4] = {};
        ReadBytes(object, bytes, sizeof bytes);
        // Widening goes through int16_t to keep the sign: byte 0xFF becomes 0xFFFF, while 0x7F
        // becomes 0x007F.
        const auto widened = [&](size_t i) {
            return static_cast<uint16_t>(static_cast<int16_t>(bytes[i]));
        };
        wire::Type6HandleRef ref(out);
        ref.SetValue0(widened(0));
        ref.SetValue1(widened(1));
        ref.SetValue2(widened(2));
        ref.SetValue3(widened(3));
        break;
    }
    case kTypeFileMapping: {
        wire::FileMappingHandleRef ref(out);
        // Six consecutive words starting at the file field; the seventh word lies elsewhere and is
        // read separately below.
        uint32_t words[6] = {};
        ReadBytes(object + file_mapping::kFile, words, sizeof words);
        ref.SetMappingWord0(words[0]);
        ref.SetMappingWord1(words[1]);
        ref.SetMappingWord2(words[2]);
        ref.SetMappingWord3(words[3]);
        ref.SetMappingWord4(words[4]);
        ref.SetMappingWord5(words[5]);
        ref.SetMappingName(NameOf(object + file_mapping::kName));
        ref.SetMappingWord6(ReadU32(object + file_mapping::kDirtyCount));
        ReadInto(out, object + file_mapping::kFlags, wire::FileMappingHandleLayout::MappingBytes);
        break;
    }
    default:
        break;
    }
}

// The open-handle words every open-device layout starts with.
template <class OpenDeviceRef> void FillOpenWords(uint32_t open, OpenDeviceRef device) {
    device.SetOpenWord0(ReadU32(open + open_device::kOpenData));
    device.SetOpenWord1(ReadU32(open + open_device::kOpenReferences));
    device.SetOpenWord2(ReadU32(open + open_device::kKernelHandle));
    device.SetOpenWord3(ReadU32(open + open_device::kOwnerProcess));
}

// The OS 5 device's prefix, device, bus and key names, each NUL-terminated.
void FillOs5DeviceNames(uint32_t device, uint32_t deviceBase, std::byte* out) {
    constexpr auto kNames = wire::OpenDeviceOs5HandleLayout::DeviceNames;
    size_t text = kNames.offset;
    const size_t end = kNames.offset + kNames.size();
    // The four name pointers are consecutive words starting at the prefix name.
    for (uint32_t i = 0; i < 4 && text < end; ++i) {
        const std::u16string piece = ReadText(
            SlotAbsolute(ReadU32(device + device_os5::kPrefixName + 4 * i), deviceBase), 259);
        const size_t room = (end - text) / 2;
        // One unit of the remaining room is kept for the NUL, which is already there because the
        // record was cleared. A 5-unit name copies 10 bytes and moves on by 12. A name that fills
        // the room is cut and ends the loop.
        const size_t units = std::min(piece.size(), room > 0 ? room - 1 : 0);
        std::memcpy(out + text, piece.data(), 2 * units);
        text += 2 * (units + 1);
    }
}

// The addresses followed here come from the device manager's own data, so they go through
// SlotAbsolute with its base before being read.
void FillDeviceDetails(uint32_t object, uint32_t deviceBase, std::byte* out) {
    const uint32_t open = SlotAbsolute(object, deviceBase);
    // Both views lie over the same bytes. The open words can be set through either one before the
    // version is known; after that, only the view matching the OS version is used.
    wire::OpenDeviceOs5HandleRef os5(out);
    wire::OpenDeviceOs4HandleRef os4(out);
    FillOpenWords(open, os5);
    const uint32_t device = SlotAbsolute(ReadU32(open + open_device::kDevice), deviceBase);
    // Without a device record only the open words are reported.
    if (device == 0) {
        return;
    }
    if (State().osMajor >= 5) {
        ReadInto(out, device + device_os5::kInit, wire::OpenDeviceOs5HandleLayout::DriverWords);
        os5.SetDeviceFlags(ReadU16(device + device_os5::kFlags));
        os5.SetDeviceReferences(ReadU32(device + device_os5::kReferences));
        os5.SetDeviceParent(ReadU32(device + device_os5::kParent));
        os5.SetDeviceActivateId(ReadU32(device + device_os5::kActivateId));
        FillOs5DeviceNames(device, deviceBase, out);
    } else {
        ReadInto(out, device + device_os4::kIndex, wire::OpenDeviceOs4HandleLayout::DriverWords);
        os4.SetDeviceId(ReadU32(device + device_os4::kId));
        os4.SetDevicePowerOn(ReadU32(device + device_os4::kPowerOn));
        ReadBytes(device + device_os4::kPrefix,
                  out + wire::OpenDeviceOs4HandleLayout::DevicePrefix.offset,
                  wire::OpenDeviceOs4HandleLayout::DevicePrefix.size());
        os4.SetDeviceFlags(ReadU16(device + device_os4::kFlags));
        os4.SetDeviceFsdData(ReadU32(device + device_os4::kFsdData));
        os4.SetDeviceReferences(ReadU32(device + device_os4::kReferences));
    }
    // The library record's name stands for the device's name.
    const uint32_t libraryField =
        State().osMajor >= 5 ? device_os5::kLibrary : device_os4::kLibrary;
    const uint32_t library = SlotAbsolute(ReadU32(device + libraryField), deviceBase);
    if (library != 0) {
        const uint32_t name = SlotAbsolute(ReadU32(library + driver_library::kName), deviceBase);
        // The name is placed by the OS 5 layout on both versions, so both layouts must keep that
        // field at the same offset.
        PutUnits(out, wire::OpenDeviceOs5HandleLayout::DeviceName, ReadText(name, 259));
    }
}

void FillFileDetails(uint32_t object, uint32_t processBase, std::byte* out) {
    wire::FileHandleRef ref(out);
    // The value 1 is a marker rather than an address, so it must be handled before anything is
    // read through it.
    if (object == 1) {
        ref.SetFileName(u"StoreMgr");
        return;
    }
    const uint32_t fileObject = SlotAbsolute(object, processBase);
    // Keeps the low 28 bits of the object id and sets the top four to 0xE: 0x31000123 becomes
    // 0xE1000123.
    const uint32_t identifier =
        (ReadU32(fileObject + file_object::kObjectId) & 0x0FFFFFFFu) | 0xE0000000u;
    const ceapi::Guid volume{};
    ceapi::ObjectStoreInfo info{};
    info.size = sizeof info;
    // When the lookup fails the file name simply stays empty.
    if (CeOidGetInfoEx2(&volume, identifier, &info)) {
        ref.SetFileName(
            std::u16string_view(info.fileName, std::char_traits<char16_t>::length(info.fileName)));
    }
}

// Expects an address the caller has already made absolute for the device manager's slot.
void FillSocketDetails(uint32_t object, wire::SocketHandleRef ref) {
    ref.SetAddressFamily(ReadU32(object + socket::kFamily));
    ref.SetSocketType(ReadU32(object + socket::kType));
    ref.SetSocketProtocol(ReadU32(object + socket::kProtocol));
    ref.SetSocketWord0(ReadU32(object + socket::kExtra1));
    ref.SetSocketWord1(ReadU32(object + socket::kExtra2));
    ref.SetSocketWord2(ReadU32(object + socket::kExtra3));
    ref.SetSocketWord3(ReadU32(object + socket::kExtra4));
}

void FillHandleRecord(uint32_t record, const WalkFilter& filter, uint32_t deviceBase,
                      uint32_t processBase, std::byte* out) {
    wire::HandleRef ref(out);
    // Clearing comes first because text fields get no terminator of their own and skipped details
    // must read as zero.
    ref.Clear();
    ref.SetRecordSize(kRecordSize);
    ref.SetHandleValue(ReadU32(record + handle::kValue));
    ref.SetAccessKey(ReadU32(record + handle::kAccessLock));
    // This word is either a small count or, from the threshold up, the address of a table of 32
    // 16-bit counts, one for each process slot. With 2 in slot 1 and 3 in slot 4 the total is 5,
    // and a walk filtered to slot 4 reports 3 for the process.
    const uint32_t references = ReadU32(record + handle::kReference);
    if (references < handle::kCountTableThreshold) {
        ref.SetTotalRefCount(references);
        ref.SetProcessRefCount(references);
    } else {
        uint16_t counts[32] = {};
        ReadBytes(references, counts, sizeof counts);
        uint32_t total = 0;
        for (uint16_t count : counts) {
            total += count;
        }
        ref.SetTotalRefCount(total);
        // Without a process filter there is no slot to pick, so the total stands in. The remainder
        // keeps the index inside the table.
        ref.SetProcessRefCount(filter.processObject ? counts[filter.slot % 32] : total);
    }
    const uint32_t classRecord = ReadU32(record + handle::kClass);
    // A record without a class gets type 0 and tag 0, which select no details further down.
    const uint8_t type = classRecord ? ReadU8(classRecord + class_record::kType) : 0;
    const uint32_t tag = classRecord ? ReadU32(classRecord + class_record::kTag) : 0;
    const uint32_t object = ReadU32(record + handle::kObject);
    ref.SetObjectType(type);
    wire::StoreLE(out + wire::HandleLayout::TypeTag.offset, tag);
    ref.SetObjectAddress(object);
    ref.SetExtraInfo(ReadU32(record + handle::kInfo));
    // Everything below reads through the object, so a record without one keeps just the common
    // fields.
    if (object == 0) {
        return;
    }
    if (type == kTypeSocket) {
        // The socket's object address belongs to the device manager's slot and cannot be resolved
        // without its base.
        if (deviceBase != 0) {
            FillSocketDetails(SlotAbsolute(object, deviceBase), wire::SocketHandleRef(out));
        }
    } else {
        FillSyncDetails(type, object, out);
    }
    // The tag is tested separately from the type, so these details are written after whatever the
    // type selected.
    if (tag == kTagW32D && deviceBase != 0) {
        FillDeviceDetails(object, deviceBase, out);
    } else if (tag == kTagPFSD) {
        FillFileDetails(object, processBase, out);
    }
}

// A critical section has no handle, so the address of its kernel record serves as the handle value
// and both counts are fixed at 1.
void FillCriticalSection(uint32_t record, std::byte* out) {
    wire::HandleRef ref(out);
    ref.Clear();
    ref.SetRecordSize(kRecordSize);
    ref.SetHandleValue(record);
    // Rebuilds an access key from the slot number, so slot 3 gives 0x8. The mask keeps the shift
    // within 32 bits.
    ref.SetAccessKey(1u << (ReadU8(record + critical_section::kOwnerSlot) & 31));
    ref.SetTotalRefCount(1);
    ref.SetProcessRefCount(1);
    ref.SetObjectType(kTypeCriticalSection);
    ref.SetTypeTag(wire::kTagCriticalSection);
    ref.SetObjectAddress(ReadU32(record + critical_section::kUserSection));
    ref.SetExtraInfo(ReadU32(record + critical_section::kNext));
}

// The caller must put the record size in the first four bytes of its buffer before the call. A
// null buffer counts as size 0 and is refused the same way.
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
    // A handle is the table index plus one, so the first walk gets 1 and 0 stays free to mean an
    // empty list. Entries are not reused, so a closed handle does not come to name a newer walk.
    return static_cast<uint32_t>(walks.size());
}

HandleWalk* Lookup(uint32_t handle) {
    auto& walks = Walks();
    // The null test catches handles that were already closed.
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

} // namespace

// Returns a walk handle, 0 with last error 0 when nothing matched, or the error value with last
// error set. Bit 0 of the flags is required and the upper 16 bits select the type: 0x00FE0001
// lists critical sections, type 254.
uint32_t OpenHandleList(uint32_t flags, uint32_t processId) {
    if ((flags & 1) == 0) {
        SetLastError(ceapi::error::kInvalidParameter);
        return protocol::kHandleListError;
    }
    // Stays in force until the function returns, covering the lookup, the collecting and the
    // filling.
    KernelScope kernel(true);
    WalkFilter filter;
    filter.type = flags >> 16;
    uint32_t processBase = 0;
    if (processId != 0) {
        filter.processObject = ObjectOf(processId, kTypeProcess);
        if (filter.processObject == 0) {
            SetLastError(ceapi::error::kInvalidHandle);
            return protocol::kHandleListError;
        }
        filter.accessKey = ReadU32(filter.processObject + process::kAccessKey);
        filter.slot = ReadU8(filter.processObject + process::kSlot);
        processBase = ReadU32(filter.processObject + process::kMemoryBase);
    }
    // Addresses are gathered before anything is decoded, so the array can be allocated once at its
    // largest possible size.
    std::vector<uint32_t> handles;
    std::vector<uint32_t> sections;
    if (filter.type != kTypeCriticalSection) {
        ForEachRing([&](uint32_t record) {
            if (RecordPasses(record, filter)) {
                handles.push_back(record);
            }
        });
    }
    // Critical sections are listed only when asked for by the filter 254.
    if (filter.type == kTypeCriticalSection) {
        ForEachCriticalSection(filter, [&](uint32_t record) { sections.push_back(record); });
    }
    const size_t count = handles.size() + sections.size();
    if (count == 0) {
        // Tells an empty result apart from a failure for callers that check the last error.
        SetLastError(0);
        return 0;
    }
    auto* walk = new (std::nothrow) HandleWalk;
    std::byte* records = walk ? new (std::nothrow) std::byte[count * kRecordSize] : nullptr;
    // Covers both allocations, since records is also null when the walk itself could not be
    // allocated.
    if (records == nullptr) {
        delete walk;
        SetLastError(ceapi::error::kOutOfMemory);
        return protocol::kHandleListError;
    }
    walk->records = records;
    // Looked up once for the whole list, because it scans the process table.
    const uint32_t deviceBase = DeviceManagerBase();
    uint32_t filled = 0;
    for (uint32_t record : handles) {
        uint32_t probe = 0;
        // A record that cannot be read is skipped without advancing the fill index, which keeps
        // the array dense: if the second of three fails, the third lands at index 1.
        if (!CeCopyFromDevice(&probe, record, 4)) {
            continue; // the ring changed meanwhile
        }
        FillHandleRecord(record, filter, deviceBase, processBase, records + filled * kRecordSize);
        ++filled;
    }
    for (uint32_t record : sections) {
        FillCriticalSection(record, records + filled * kRecordSize);
        ++filled;
    }
    // Can be lower than the number collected, even 0, in which case the handle is still valid but
    // yields no records.
    walk->count = filled;
    return HandleFor(walk);
}

// Can be called again to restart the walk. An empty list returns 0 without setting the last error,
// unlike a bad handle or buffer.
int32_t FirstHandle(uint32_t handle, void* record) {
    HandleWalk* walk = Lookup(handle);
    if (walk == nullptr || !RecordBufferOk(record) || walk->count == 0) {
        return 0;
    }
    // The copied record carries its own size in front, so the same buffer passes the size check on
    // the next call.
    std::memcpy(record, walk->records, kRecordSize);
    walk->next = 1;
    return 1;
}

int32_t NextHandle(uint32_t handle, void* record) {
    HandleWalk* walk = Lookup(handle);
    // The end of the list returns 0 and leaves the last error untouched.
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
    // The entry is emptied rather than erased, so other walks keep their numbers and a second
    // close of this one fails in Lookup.
    Walks()[handle - 1] = nullptr;
    delete[] walk->records;
    delete walk;
    return 1;
}

} // namespace kinglet::helper
