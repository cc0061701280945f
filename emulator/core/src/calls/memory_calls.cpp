// Virtual memory and host access to device memory (ceapi/memory.h).
#include "ceapi/fault.h"
#include "ceapi/memory.h"
#include "kinglet/emulator/core/call_support.h"
#include "kinglet/emulator/memory/slots.h"

#include <vector>

using namespace kinglet::device;
namespace em = kinglet::emulator;
namespace err = ceapi::error;

namespace {

// Guard pages count as protection faults; a kind without a case of its own, such as NotCommitted,
// is reported as Unmapped.
ceapi::FaultReason reasonOf(em::FaultKind kind) {
    switch (kind) {
    case em::FaultKind::KernelSpace:
        return ceapi::FaultReason::KernelSpace;
    case em::FaultKind::AccessKey:
        return ceapi::FaultReason::SlotAccess;
    case em::FaultKind::Protection:
    case em::FaultKind::Guard:
        return ceapi::FaultReason::Protection;
    default:
        return ceapi::FaultReason::Unmapped;
    }
}

// Inside a callback, slot 0 stands for the target process, because the slot base comes from the
// current identity.
uint32_t absolute(uint32_t address) {
    return em::resolveSlotAlias(address, currentThread().currentSlotBase);
}

// Any byte of a range that may not be touched gives a fault; the range must not wrap.
em::Fault copy(Runtime& runtime, uint32_t address, void* out, const void* in, uint32_t size) {
    // The sum is taken in 64 bits to catch a range running past 4 GB. The fault names the start
    // address, since nothing has been copied.
    if (uint64_t{address} + size > 0x100000000ull)
        return {em::FaultKind::NotCommitted, address, in != nullptr};
    std::lock_guard lock(runtime.lock());
    const em::AccessContext who = currentThread().accessContext();
    return in ? runtime.memory().write(who, address, in, size)
              : runtime.memory().read(who, address, out, size);
}

} // namespace

CEAPI ceapi::Address VirtualAlloc(ceapi::Address address, uint32_t size, uint32_t allocationType,
                                  uint32_t protect) {
    Runtime* runtime = enterCall();
    if (!runtime)
        return 0;
    const bool reserve = allocationType & ceapi::kMemReserve;
    const bool commit = allocationType & ceapi::kMemCommit;
    // One of reserve or commit must be asked for, and both together are allowed. Reserve decides
    // the path: with it a new region is made, while commit alone works on the address given.
    if (size == 0 || (!reserve && !commit) || !em::isValidProtection(protect))
        return fail(err::kInvalidParameter, 0u);
    auto& memory = runtime->memory();
    std::lock_guard lock(runtime->lock());
    const uint32_t slot = currentThread().currentSlotBase;
    const uint32_t at = address ? absolute(address) : 0;
    // An address of 0 skips the rights check, as no place has been chosen yet.
    if (at && em::AddressSpace::checkRights(currentThread().accessContext(), at))
        return fail(err::kInvalidAddress, 0u);
    if (reserve) {
        // Limits for placing the region. For a slot at 0x06000000 they are 0x06010000 and
        // 0x07FF0000, which leaves out the first and the last 64 KB of the slot. A caller without
        // a slot base gets 0x00010000 to 0x02000000.
        const uint32_t low = slot ? slot + 0x00010000 : 0x00010000;
        const uint32_t high = slot ? slot + 0x01FF0000 : 0x02000000;
        const em::ReserveResult made =
            commit ? memory.allocate(at, size, em::kMemPrivate, protect, low, high)
                   : memory.reserve(at, size, em::kMemPrivate, protect, low, high);
        if (made.error)
            return fail(made.error, 0u);
        // Asked in slot-0 terms (or with no address), answered in them.
        const bool inOwnSlot = slot && em::slotBaseOf(made.address) == slot;
        // For a caller in slot 0x06000000, a region made at 0x06030000 is returned as 0x00030000
        // if address was 0 or a slot-0 address, but as 0x06030000 if it was asked for by that
        // absolute address.
        return inOwnSlot && address < em::kSlotSize ? made.address - slot : made.address;
    }
    // Committing alone makes no region, so it needs an address to work on.
    if (!at)
        return fail(err::kInvalidParameter, 0u);
    if (const uint32_t error = memory.commit(at, size, protect))
        return fail(error, 0u);
    // The result is the caller's own address rounded down to its page, not the absolute one that
    // was committed.
    return address & ~(em::kPageSize - 1);
}

CEAPI int VirtualFree(ceapi::Address address, uint32_t size, uint32_t freeType) {
    Runtime* runtime = enterCall();
    if (!runtime)
        return 0;
    std::lock_guard lock(runtime->lock());
    const uint32_t at = absolute(address);
    if (em::AddressSpace::checkRights(currentThread().accessContext(), at))
        return fail(err::kInvalidAddress, 0);
    // This error stands unless one of the two branches runs, so a release with a size other than 0
    // or an unknown free type fails with it. A release gives no size, while a decommit names its
    // range.
    uint32_t error = err::kInvalidParameter;
    if (freeType == ceapi::kMemRelease && size == 0)
        error = runtime->memory().release(at);
    else if (freeType == ceapi::kMemDecommit)
        error = runtime->memory().decommit(at, size);
    return error ? fail(error, 0) : 1;
}

CEAPI uint32_t VirtualQuery(ceapi::Address address, ceapi::MemoryBasicInformation* info,
                            uint32_t infoSize) {
    Runtime* runtime = enterCall();
    if (!runtime)
        return 0;
    // A buffer larger than the structure is accepted; the return value tells how much was filled
    // in.
    if (!info || infoSize < sizeof *info)
        return fail(err::kInvalidParameter, 0u);
    std::lock_guard lock(runtime->lock());
    const uint32_t at = absolute(address);
    if (em::AddressSpace::checkRights(currentThread().accessContext(), at))
        return fail(err::kInvalidParameter, 0u);
    const em::RegionInfo region = runtime->memory().query(at);
    // A query through slot 0 answers in slot-0 addresses, as it was asked.
    const uint32_t alias = address < em::kSlotSize ? currentThread().currentSlotBase : 0;
    // alias is 0 when the query used an absolute address or the caller has no slot base, and
    // addresses then go out unchanged. Otherwise only those inside the caller's slot are shifted
    // down.
    auto shown = [alias](uint32_t a) {
        return alias && em::slotBaseOf(a) == alias ? a - alias : a;
    };
    info->baseAddress = shown(region.base);
    info->allocationBase = region.allocationBase ? shown(region.allocationBase) : 0;
    info->allocationProtect = region.allocationProtect;
    info->regionSize = region.size;
    info->state = region.state;
    info->protect = region.protect;
    info->type = region.type;
    return sizeof *info;
}

CEAPI int VirtualCopy(ceapi::Address destination, ceapi::Address source, uint32_t size,
                      uint32_t protect) {
    Runtime* runtime = enterCall();
    if (!runtime)
        return 0;
    std::lock_guard lock(runtime->lock());
    const uint32_t at = absolute(destination);
    uint32_t physical;
    // With kPagePhysical the source is a physical address divided by 256, so 0x00480000 means
    // 0x48000000. Without it the source is a device address and must translate to a frame, or the
    // call fails.
    if (protect & ceapi::kPagePhysical) {
        physical = source << 8;
    } else {
        auto frame = runtime->memory().translate(absolute(source));
        if (!frame)
            return fail(err::kInvalidParameter, 0);
        physical = *frame;
    }
    // The offset within the page is cut off, and kPagePhysical is removed because it only tells
    // this call how to read the source.
    const uint32_t error = runtime->memory().mapPhysical(at, size, physical & ~(em::kPageSize - 1),
                                                         protect & ~ceapi::kPagePhysical);
    return error ? fail(error, 0) : 1;
}

CEAPI int LockPages(ceapi::Address address, uint32_t size, uint32_t* frames, int) {
    Runtime* runtime = enterCall();
    if (!runtime)
        return 0;
    if (!frames || size == 0)
        return fail(err::kInvalidParameter, 0);
    std::lock_guard lock(runtime->lock());
    const uint32_t at = absolute(address);
    // Counts the pages touched, not just the size in pages: with 4 KB pages, offset 0xFFC and size
    // 8 give 0x2003 / 0x1000, which is 2. The caller's array needs room for that many entries.
    const uint32_t pages = ((at & (em::kPageSize - 1)) + size + em::kPageSize - 1) / em::kPageSize;
    std::vector<uint32_t> found(pages, 0);
    if (!runtime->memory().queryFrameNumbers(at, size, found))
        return fail(err::kInvalidParameter, 0);
    // One page with frame number 0 fails the whole call. The numbers are gathered in a local
    // vector, so the caller's array stays untouched on failure.
    for (uint32_t frame : found)
        if (frame == 0)
            return fail(err::kInvalidParameter, 0);
    std::copy(found.begin(), found.end(), frames);
    return 1;
}

CEAPI int UnlockPages(ceapi::Address, uint32_t) {
    // LockPages only reports frame numbers and keeps no record, so there is nothing to undo and
    // the arguments are ignored.
    return enterCall() ? 1 : 0;
}

CEAPI void CeReadDevice(ceapi::Address address, void* buffer, uint32_t size) {
    Runtime* runtime = enterCall();
    // Failure is reported by throwing, not through a return value and the last error, and a
    // missing device counts as unmapped memory. Code that wants a result code uses
    // CeCopyFromDevice. The final argument tells a read from a write.
    if (!runtime)
        throw ceapi::AccessFault(address, ceapi::FaultReason::Unmapped, false);
    if (em::Fault fault = copy(*runtime, address, buffer, nullptr, size))
        throw ceapi::AccessFault(fault.address, reasonOf(fault.kind), false);
}

CEAPI void CeWriteDevice(ceapi::Address address, const void* buffer, uint32_t size) {
    Runtime* runtime = enterCall();
    if (!runtime)
        throw ceapi::AccessFault(address, ceapi::FaultReason::Unmapped, true);
    if (em::Fault fault = copy(*runtime, address, nullptr, buffer, size))
        throw ceapi::AccessFault(fault.address, reasonOf(fault.kind), true);
}

CEAPI int CeCopyFromDevice(void* buffer, ceapi::Address address, uint32_t size) {
    Runtime* runtime = enterCall();
    if (!runtime)
        return 0;
    // Every kind of fault becomes kNoAccess here, so the reason and the faulting address are lost
    // to the caller.
    if (copy(*runtime, address, buffer, nullptr, size))
        return fail(err::kNoAccess, 0);
    return 1;
}

CEAPI int CeCopyToDevice(ceapi::Address address, const void* buffer, uint32_t size) {
    Runtime* runtime = enterCall();
    if (!runtime)
        return 0;
    if (copy(*runtime, address, nullptr, buffer, size))
        return fail(err::kNoAccess, 0);
    return 1;
}

namespace {
// Copies in another process's context: its slot shows at slot 0 and its bit
// joins the access key for the copy.
int copyInProcess(ceapi::Handle process, uint32_t address, void* out, const void* in, uint32_t size,
                  uint32_t* done) {
    Runtime* runtime = enterCall();
    if (!runtime)
        return 0;
    // Cleared before the handle is looked up, so an invalid process reports 0 bytes done.
    if (done)
        *done = 0;
    const uint32_t object = processObjectOf(*runtime, process);
    if (!object)
        return fail(err::kInvalidHandle, 0);
    std::lock_guard lock(runtime->lock());
    auto& kernel = runtime->kernelObjects();
    // Only this local context changes, not the thread's identity, so nothing has to be restored
    // afterwards. The caller's mode and key bits stay in force beside the target's.
    em::AccessContext who = currentThread().accessContext();
    who.currentSlotBase = kernel.slotBase(object);
    who.accessKey |= kernel.read32(object + em::kernel_layout::process::kAccessKey);
    const em::Fault fault = in ? runtime->memory().write(who, address, in, size)
                               : runtime->memory().read(who, address, out, size);
    // Faults carry absolute addresses, so the start must be resolved to the target's slot before
    // subtracting. With the slot at 0x06000000, address 0x00012FF0 and a fault at 0x06013000, the
    // count is 16 bytes.
    const uint32_t start = em::resolveSlotAlias(address, who.currentSlotBase);
    const uint32_t copied = fault ? fault.address - start : size;
    if (done)
        *done = copied;
    return fault ? fail(err::kNoAccess, 0) : 1;
}
} // namespace

CEAPI int ReadProcessMemory(ceapi::Handle process, ceapi::Address address, void* buffer,
                            uint32_t size, uint32_t* bytesRead) {
    return copyInProcess(process, address, buffer, nullptr, size, bytesRead);
}

CEAPI int WriteProcessMemory(ceapi::Handle process, ceapi::Address address, const void* buffer,
                             uint32_t size, uint32_t* bytesWritten) {
    return copyInProcess(process, address, nullptr, buffer, size, bytesWritten);
}
