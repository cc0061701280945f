// Kernel mode, access keys, the pointer check, the kernel library control and
// the callback service (ceapi/kernel.h).
#include "ceapi/kernel.h"
#include "kinglet/emulator/core/call_support.h"
#include "kinglet/emulator/memory/slots.h"

#include <cstring>

using namespace kinglet::device;
namespace em = kinglet::emulator;
namespace kl = kinglet::emulator::kernel_layout;
namespace err = ceapi::error;

namespace {

// The caller's thread object mirrors its mode and key, so that the kernel's
// readers see what the thread runs with.
void mirrorIntoThreadObject(Runtime& runtime) {
    const ThreadIdentity& self = currentThread();
    if (self.threadId == 0)
        return;
    auto& kernel = runtime.kernelObjects();
    std::lock_guard lock(kernel.mutex());
    const uint32_t thread = kernel.threadById(self.threadId);
    if (!thread)
        return;
    const uint16_t info = kernel.read16(thread + kl::thread::kInfo);
    // Only the mode bit changes; the other bits of the info field are written back as they were
    // read.
    kernel.write16(thread + kl::thread::kInfo,
                   static_cast<uint16_t>(self.kernelMode ? info | kl::thread::kKernelModeBit
                                                         : info & ~kl::thread::kKernelModeBit));
    kernel.write32(thread + kl::thread::kAccessKey, self.accessKey);
}

int debugData(void* out, uint32_t outSize, uint32_t* returned) {
    // The answer is one 32-bit word, so the caller must offer exactly 4 bytes; a larger buffer is
    // refused too.
    if (!out || outSize != 4)
        return fail(err::kInvalidParameter, 0);
    const uint32_t none = 0; // no kernel debugger is attached
    std::memcpy(out, &none, 4);
    if (returned)
        *returned = 4;
    return 1;
}

int registerHook(Runtime& runtime, void* in, uint32_t inSize) {
    if (!in || inSize != sizeof(ceapi::KernelHookRequest))
        return fail(err::kInvalidParameter, 0);
    // The request is copied once, so the routine that is tested is also the one called below.
    const auto request = *static_cast<const ceapi::KernelHookRequest*>(in);
    if (!request.routine)
        return fail(err::kInvalidParameter, 0);
    ceapi::KernelHooks hooks{};
    {
        auto& kernel = runtime.kernelObjects();
        std::lock_guard lock(kernel.mutex());
        hooks.size = sizeof hooks;
        hooks.osMajor = kernel.osMajor();
        hooks.osMinor = kernel.config().osMinor;
        hooks.kernelDataPage = kl::kDataPage;
        hooks.processTable = kernel.read32(kl::kProcessTable);
        hooks.processObjectSize = kl::kProcessObjectSize;
        hooks.moduleListHead = kl::kModuleListHead;
        hooks.kernelReturnAddress = kernel.read32(kl::kKernelReturnAddress);
        // Without a process at index 0 the image base and size stay 0 from the initialiser. The
        // base is resolved against that process's slot, as the routine runs in the caller's
        // process, where slot 0 shows something else.
        if (const uint32_t nk = kernel.processAt(0)) {
            hooks.kernelImageBase = em::resolveSlotAlias(
                kernel.read32(nk + kl::process::kImageBase), kernel.slotBase(nk));
            hooks.kernelImageSize = kernel.read32(nk + kl::process::kVirtualSize);
        }
    }
    // The routine runs after the lock is let go, since it is the caller's code and may make
    // platform calls. The table is a local, so its pointer is good only during the call. A return
    // of 0 refuses the registration and becomes kInvalidParameter.
    return request.routine(&hooks, request.context) ? 1 : fail(err::kInvalidParameter, 0);
}

} // namespace

CEAPI int SetKMode(int kernelMode) {
    Runtime* runtime = enterCall();
    ThreadIdentity& self = currentThread();
    const int previous = self.kernelMode ? 1 : 0;
    // The identity is what accessContext reads, so the new mode counts from the next memory check
    // on. It changes even when no device is installed; only the mirrored copy needs one.
    self.kernelMode = kernelMode != 0;
    if (runtime)
        mirrorIntoThreadObject(*runtime);
    return previous;
}

CEAPI uint32_t SetProcPermissions(uint32_t accessKey) {
    Runtime* runtime = enterCall();
    ThreadIdentity& self = currentThread();
    const uint32_t previous = self.accessKey;
    // The key is replaced, not extended: a caller that wants to add a slot must pass its old bits
    // as well, and can put the returned key back later.
    self.accessKey = accessKey;
    if (runtime)
        mirrorIntoThreadObject(*runtime);
    return previous;
}

CEAPI uint32_t GetCurrentPermissions() {
    // This reads the identity alone: it passes no checkpoint, needs no device and leaves the last
    // error as it is.
    return currentThread().accessKey;
}

CEAPI ceapi::Address MapPtrToProcess(ceapi::Address address, ceapi::Handle process) {
    Runtime* runtime = enterCall();
    if (!runtime)
        return 0;
    const uint32_t object = processObjectOf(*runtime, process);
    if (!object)
        return fail(err::kInvalidHandle, 0u);
    std::lock_guard lock(runtime->lock());
    // A slot-0 address is placed in the slot of the given process: 0x00012340 for a process at
    // 0x06000000 becomes 0x06012340.
    return em::resolveSlotAlias(address, runtime->kernelObjects().slotBase(object));
}

CEAPI int CeCheckPointer(ceapi::Address address, uint32_t size, uint32_t mode) {
    Runtime* runtime = enterCall();
    if (!runtime)
        return 0;
    const ThreadIdentity& self = currentThread();
    const uint32_t start = em::resolveSlotAlias(address, self.currentSlotBase);
    // An empty range passes for whatever address is given, before rights or pages are looked at.
    if (size == 0)
        return 1;
    // The sum is formed in 64 bits so that a wrap shows. 0xFFFFF000 with size 0x1000 ends exactly
    // at the limit and is accepted; one byte more is refused.
    if (uint64_t{start} + size > 0x100000000ull)
        return fail(err::kInvalidParameter, 0);
    std::lock_guard lock(runtime->lock());
    const uint64_t end = uint64_t{start} + size;
    // The start is rounded down so that each page touched is checked once: with 4 KB pages,
    // 0x06011FFC and size 8 check 0x06011000 and 0x06012000. The counter has 64 bits because a
    // 32-bit one would wrap to 0 after the last page and never reach the end.
    for (uint64_t page = start & ~uint64_t{em::kPageSize - 1}; page < end; page += em::kPageSize) {
        const auto at = static_cast<uint32_t>(page);
        // A true result means the caller's mode and key do not reach this page. The page must also
        // be committed, so a range that is only reserved fails below.
        if (em::AddressSpace::checkRights(self.accessContext(), at))
            return fail(err::kInvalidParameter, 0);
        const em::RegionInfo region = runtime->memory().query(at);
        const bool allowed = (mode & ceapi::kCheckWrite) ? em::protectionAllowsWrite(region.protect)
                                                         : em::protectionAllowsRead(region.protect);
        if (region.state != em::kMemCommit || !allowed)
            return fail(err::kInvalidParameter, 0);
    }
    return 1;
}

CEAPI int KernelLibIoControl(uint32_t library, uint32_t control, void* in, uint32_t inSize,
                             void* out, uint32_t outSize, uint32_t* returned) {
    Runtime* runtime = enterCall();
    if (!runtime)
        return 0;
    // Cleared before the dispatch, so a control that fails reports 0 bytes.
    if (returned)
        *returned = 0;
    if (library == ceapi::kKernelLibrary && control == ceapi::kKernelDebugData)
        return debugData(out, outSize, returned);
    if (library == ceapi::kHookLibrary && control == ceapi::kRegisterKernelHook)
        return registerHook(*runtime, in, inSize);
    return fail(err::kInvalidParameter, 0);
}

CEAPI uint32_t PerformCallBack(const ceapi::CallBackInfo* info) {
    Runtime* runtime = enterCall();
    if (!runtime)
        return 0;
    if (!info || !info->function)
        return fail(err::kInvalidParameter, 0u);
    const uint32_t target = processObjectOf(*runtime, info->process);
    if (!target)
        return fail(err::kInvalidHandle, 0u);
    ThreadIdentity inside = currentThread();
    {
        // The lock covers only the reading of the target's data; it has to be free again before
        // the function runs.
        std::lock_guard lock(runtime->lock());
        auto& kernel = runtime->kernelObjects();
        inside.currentProcessId = kernel.processId(target);
        inside.currentSlotBase = kernel.slotBase(target);
        // The target's key is added to the caller's, so the function can reach both slots: 0x2
        // with 0x8 gives 0xA.
        inside.accessKey |= kernel.read32(target + kl::process::kAccessKey);
    }
    // The thread runs in the target process for the call and returns with its
    // own process, key and last error (the callee's error is kept).
    uint32_t result;
    {
        ScopedIdentity scope(inside);
        // Called for its effect on the kernel: it makes the target the current process there
        // before the function runs. The call after the scope switches the kernel back in the same
        // way.
        enterCall();
        result = info->function(info->argument);
        // The end of the scope puts the whole old identity back, last error included, so the
        // function's error is saved first.
        inside.lastError = currentThread().lastError;
    }
    currentThread().lastError = inside.lastError;
    enterCall();
    return result;
}
