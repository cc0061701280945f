// Synchronisation and mapping objects, critical-section records, debug
// zones, device-manager records, sockets and file objects.
#include "kinglet/emulator/kernel/kernel.h"

#include <algorithm>

namespace kinglet::emulator {

namespace kl = kernel_layout;

// Returns the address of the event object, or 0 when the kernel heap has no room. The other
// creators that use m_heap report failure in the same way.
uint32_t Kernel::createEvent(const std::u16string& name, bool manualReset, bool signalled) {
    std::lock_guard lock(m_mutex);
    const uint32_t event = m_heap.allocate(kl::event::kSize);
    if (!event)
        return 0;
    write8(event + kl::event::kSignalled, signalled ? 1 : 0);
    write8(event + kl::event::kManualReset, manualReset ? 1 : 0);
    write32(event + kl::event::kName, createName(name));
    return event;
}

uint32_t Kernel::createMutex(const std::u16string& name, uint32_t ownerThread, uint16_t lockCount) {
    std::lock_guard lock(m_mutex);
    const uint32_t mutexObject = m_heap.allocate(kl::mutex::kSize);
    if (!mutexObject)
        return 0;
    // An owned mutex is locked at least once, so an owner with lockCount 0 is stored as 1. Without
    // an owner the count is 0, whatever the caller passed.
    write16(mutexObject + kl::mutex::kLockCount,
            ownerThread ? std::max<uint16_t>(lockCount, 1) : 0);
    write32(mutexObject + kl::mutex::kOwner, ownerThread);
    write8(mutexObject + kl::mutex::kListed, ownerThread ? 1 : 0);
    write32(mutexObject + kl::mutex::kName, createName(name));
    return mutexObject;
}

uint32_t Kernel::createSemaphore(const std::u16string& name, uint32_t count, uint32_t maximum) {
    std::lock_guard lock(m_mutex);
    const uint32_t semaphore = m_heap.allocate(kl::semaphore::kSize);
    if (!semaphore)
        return 0;
    write32(semaphore + kl::semaphore::kCount, count);
    write32(semaphore + kl::semaphore::kMaximum, maximum);
    write32(semaphore + kl::semaphore::kName, createName(name));
    return semaphore;
}

// The array reference admits only a char[5], such as a literal of four characters. Just those four
// are written, without the closing NUL.
uint32_t Kernel::createApiSet(const char (&tag)[5]) {
    std::lock_guard lock(m_mutex);
    const uint32_t apiSet = m_heap.allocate(kl::api_set::kSize);
    if (apiSet)
        m_memory.writeRaw(apiSet + kl::api_set::kTag, tag, 4);
    return apiSet;
}

uint32_t Kernel::createFileMapping(const std::u16string& name, uint32_t base, uint32_t length,
                                   uint32_t fileHandle, uint32_t fileLength) {
    std::lock_guard lock(m_mutex);
    namespace fm = kl::file_mapping;
    const uint32_t mapping = m_heap.allocate(fm::kSize);
    if (!mapping)
        return 0;
    write32(mapping + fm::kFile, fileHandle);
    write32(mapping + fm::kBase, base);
    write32(mapping + fm::kLength, length);
    write32(mapping + fm::kFileLength, fileLength);
    // Rounded up to 64 KB: a length of 0x12345 reserves 0x20000, and a length of 0 stays 0.
    write32(mapping + fm::kReservedLength, (length + 0xFFFF) & ~0xFFFFu);
    write32(mapping + fm::kName, createName(name));
    return mapping;
}

uint32_t Kernel::createCriticalSection(uint32_t userSection, uint8_t ownerIndex) {
    std::lock_guard lock(m_mutex);
    namespace cs = kl::critical_section;
    const uint32_t record = m_heap.allocate(cs::kSize);
    if (!record)
        return 0;
    write32(record + cs::kUserSection, userSection);
    write8(record + cs::kOwnerSlot, ownerIndex);
    // New records go to the front. The next pointer is filled in from the old head before the head
    // is replaced, otherwise the rest of the list would be lost.
    write32(record + cs::kNext, read32(kl::kCriticalSectionListHead));
    write32(kl::kCriticalSectionListHead, record);
    return record;
}

bool Kernel::deleteCriticalSection(uint32_t record) {
    std::lock_guard lock(m_mutex);
    namespace cs = kl::critical_section;
    // The walk keeps the address of the pointer leading to each record, so the head and a record
    // in the middle are unlinked by the same write. An address that is not in the list changes
    // nothing and gives false.
    for (uint32_t link = kl::kCriticalSectionListHead, at = read32(link); at;
         link = at + cs::kNext, at = read32(link)) {
        if (at != record)
            continue;
        write32(link, read32(record + cs::kNext));
        m_heap.free(record);
        return true;
    }
    return false;
}

// The records of an ended process's critical sections go with it.
void Kernel::DeleteCriticalSectionsOf(uint8_t ownerIndex) {
    namespace cs = kl::critical_section;
    for (uint32_t link = kl::kCriticalSectionListHead, at = read32(link); at; at = read32(link)) {
        if (read8(at + cs::kOwnerSlot) != ownerIndex) {
            link = at + cs::kNext;
            continue;
        }
        write32(link, read32(at + cs::kNext));
        m_heap.free(at);
    }
}

uint32_t Kernel::createDebugZones(const DebugZonesSpec& spec) {
    std::lock_guard lock(m_mutex);
    namespace dz = kl::debug_zones;
    const uint32_t record = m_heap.allocate(dz::kSize);
    if (!record)
        return 0;
    auto put = [&](uint32_t at, const std::u16string& text) {
        // Names sit 64 bytes apart, which is 32 UTF-16 units. Cutting at 31 leaves room for a
        // terminator and keeps a long name out of the next field.
        const std::u16string cut = text.substr(0, 31);
        writeText(at, cut);
    };
    put(record + dz::kName, spec.name);
    // Sixteen names are read from the spec, whatever the mask says. Zone 2 starts 128 bytes after
    // kZoneNames.
    for (uint32_t i = 0; i < 16; ++i)
        put(record + dz::kZoneNames + i * 64, spec.zoneNames[i]);
    write32(record + dz::kMask, spec.mask);
    return record;
}

// ---- device manager records ----

// One record per device (prefix and index): a second creation of the same
// device fills the record in again, keeping what the new description leaves
// empty, so that the boot's open handles and the device manager share it.
uint32_t Kernel::createDevice(uint32_t deviceManager, const DeviceSpec& spec) {
    std::lock_guard lock(m_mutex);
    const uint32_t base = slotBase(deviceManager);
    // The two layouts differ in size, field offsets and number of functions, so each access below
    // has to pick the one that matches the configured OS version.
    const bool os5 = m_config.osMajor >= 5;
    const uint32_t size = os5 ? kl::device_os5::kSize : kl::device_os4::kSize;
    // The key joins the device manager's address with the prefix and the last digit of the index,
    // so prefix COM and index 1 give COM1. A new key starts at 0, and known is a reference into
    // the map, set only at the very end. If an allocation fails before that, it stays 0 and the
    // next call starts afresh.
    auto& known = m_deviceRecords[{deviceManager,
                                   spec.prefix + static_cast<char16_t>(u'0' + spec.index % 10)}];
    const bool fresh = known == 0;
    const uint32_t device = fresh ? allocateInSlot(deviceManager, size) : base + known;
    // A known device reuses the library record its own field points to. That field holds an offset
    // from the slot base, hence the addition.
    const uint32_t library =
        fresh ? allocateInSlot(deviceManager, kl::driver_library::kSize)
              : base + read32(device + (os5 ? kl::device_os5::kLibrary : kl::device_os4::kLibrary));
    if (!device || !library)
        return 0;
    // A fresh record takes each value, zeros included. On a refill a zero counts as not given and
    // the stored value stays.
    auto put = [&](uint32_t at, uint32_t value) {
        if (fresh || value)
            write32(at, value);
    };
    // Gives the text's offset from the slot base, not its address. Empty text and a failed
    // allocation both give 0, which put skips on a refill, so the earlier text remains in use.
    auto slotText = [&](const std::u16string& text) -> uint32_t {
        if (text.empty())
            return 0;
        const uint32_t at =
            allocateInSlot(deviceManager, static_cast<uint32_t>((text.size() + 1) * 2));
        if (at)
            writeText(at, text);
        return at ? at - base : 0;
    };
    const uint32_t functionCount = os5 ? 12 : 10;
    const uint32_t firstFunction = os5 ? kl::device_os5::kInit : kl::device_os4::kInit;
    // Function addresses are made up at intervals of 0x40: with spec.functions at 0x1000 the third
    // entry is 0x1080. Without a function base the entries are 0 on a fresh record and untouched
    // on a refill.
    for (uint32_t i = 0; i < functionCount; ++i)
        put(device + firstFunction + 4 * i, spec.functions ? spec.functions + 0x40 * i : 0);
    put(library + kl::driver_library::kName, slotText(spec.library));
    if (os5) {
        namespace d = kl::device_os5;
        write32(device + d::kLibrary, library - base);
        put(device + d::kData, spec.data);
        // Flags and reference count bypass put, so a refill replaces the flags even with 0 and
        // sets the count back to 1.
        write16(device + d::kFlags, spec.flags);
        write32(device + d::kReferences, 1);
        put(device + d::kPrefixName, slotText(spec.prefix));
        put(device + d::kDeviceName, slotText(spec.deviceName));
        put(device + d::kBusName, slotText(spec.busName));
        put(device + d::kDeviceKey, slotText(spec.deviceKey));
        put(device + d::kActivateId, spec.activateId);
    } else {
        namespace d = kl::device_os4;
        write32(device + d::kIndex, spec.index);
        put(device + d::kData, spec.data);
        put(device + d::kLoadOrder, spec.activateId);
        write32(device + d::kLibrary, library - base);
        put(device + d::kId, spec.activateId);
        write32(device + d::kPowerOn, 1);
        // The field holds exactly three UTF-16 units without a terminator. Shorter prefixes are
        // padded with spaces and longer ones cut, so AB is stored as AB and one space.
        const std::u16string prefix = (spec.prefix + u"   ").substr(0, 3);
        m_memory.writeRaw(device + d::kPrefix, prefix.data(), 6);
        write16(device + d::kFlags, spec.flags);
        write32(device + d::kReferences, 1);
    }
    // Stored and returned as an offset from the slot base; the lookup above adds the base again.
    known = device - base;
    return known;
}

uint32_t Kernel::createOpenDevice(uint32_t deviceManager, uint32_t device, uint32_t ownerProcess) {
    std::lock_guard lock(m_mutex);
    namespace od = kl::open_device;
    const uint32_t base = slotBase(deviceManager);
    const uint32_t open = allocateInSlot(deviceManager, od::kSize);
    if (!open)
        return 0;
    // Gives each open a nonzero value derived from its own address: a record at 0x0A012340 gets
    // 0x1000 + 0x2340 = 0x3340.
    write32(open + od::kOpenData, 0x1000 + (open & 0xFFFF));
    write32(open + od::kDevice, device);
    write32(open + od::kOpenReferences, 1);
    // The owner is given as a process object address but stored as its process id, or 0 if there
    // is none.
    write32(open + od::kOwnerProcess, ownerProcess ? processId(ownerProcess) : 0);
    return open - base;
}

uint32_t Kernel::createSocket(uint32_t deviceManager, uint32_t family, uint32_t type,
                              uint32_t protocol) {
    std::lock_guard lock(m_mutex);
    namespace so = kl::socket;
    const uint32_t base = slotBase(deviceManager);
    const uint32_t socketObject = allocateInSlot(deviceManager, so::kSize);
    if (!socketObject)
        return 0;
    write32(socketObject + so::kFamily, family);
    write32(socketObject + so::kType, type);
    write32(socketObject + so::kProtocol, protocol);
    write32(socketObject + so::kExtra1, 0x2000); // send buffer
    write32(socketObject + so::kExtra2, 0x2000); // receive buffer
    // Slot-relative, as for device and open-device records; add slotBase(deviceManager) to reach
    // the object.
    return socketObject - base;
}

uint32_t Kernel::createFileObject(uint32_t owner, uint32_t objectId, const std::u16string& path) {
    std::lock_guard lock(m_mutex);
    namespace fo = kl::file_object;
    const uint32_t base = slotBase(owner);
    const uint32_t file = allocateInSlot(owner, fo::kSize);
    // Two bytes per UTF-16 unit plus the NUL: a path of three units asks for 8 bytes, which the
    // allocator rounds to 16.
    const uint32_t text = allocateInSlot(owner, static_cast<uint32_t>((path.size() + 1) * 2));
    if (!file || !text)
        return 0;
    writeText(text, path);
    write32(file + fo::kObjectId, objectId);
    // The path is kept as a full address, unlike the texts of a device record, although the file
    // object itself is returned as an offset.
    write32(file + fo::kPath, text);
    return file - base;
}

} // namespace kinglet::emulator
