// Modules and libraries (ceapi/modules.h): the loader behind the calls.
#include "ceapi/modules.h"
#include "kinglet/emulator/core/call_support.h"
#include "kinglet/emulator/core/device_text.h"
#include "kinglet/emulator/core/loader.h"
#include "kinglet/protocol/text.h"

using namespace kinglet::device;
namespace kl = kinglet::emulator::kernel_layout;
namespace err = ceapi::error;

CEAPI ceapi::Handle LoadLibraryW(const char16_t* name) {
    Runtime* runtime = enterCall();
    if (!runtime)
        return 0;
    if (textLength(name) == 0)
        return fail(err::kInvalidParameter, 0u);
    uint32_t error = 0;
    // Goes by the process the thread is currently in, which can differ from the ownerProcessId
    // that the exit calls use.
    const uint32_t module =
        runtime->loader().loadLibrary(currentThread().currentProcessId, textView(name), &error);
    return module ? module : fail(error, 0u);
}

// The loader reports success as 0 and this call as 1, so the result is turned round.
CEAPI int FreeLibrary(ceapi::Handle module) {
    Runtime* runtime = enterCall();
    if (!runtime)
        return 0;
    const uint32_t error = runtime->loader().freeLibrary(currentThread().currentProcessId, module);
    return error ? fail(error, 0) : 1;
}

CEAPI void* GetProcAddressW(ceapi::Handle module, const char16_t* name) {
    Runtime* runtime = enterCall();
    if (!runtime)
        return nullptr;
    if (textLength(name) == 0)
        return fail(err::kInvalidParameter, nullptr);
    uint32_t error = 0;
    // The name becomes UTF-8 because the lookup in an image goes through dlsym, which takes a byte
    // string.
    void* found =
        runtime->loader().exportOf(currentThread().currentProcessId, module,
                                   kinglet::protocol::Utf16ToUtf8(textView(name)), &error);
    return found ? found : fail(error, nullptr);
}

// Adds no reference, so the result needs no matching FreeLibrary. An empty name is not refused as
// in LoadLibraryW: the loader answers it with the executable's module.
CEAPI ceapi::Handle GetModuleHandleW(const char16_t* name) {
    Runtime* runtime = enterCall();
    if (!runtime)
        return 0;
    const uint32_t module =
        runtime->loader().moduleHandle(currentThread().currentProcessId, textView(name));
    return module ? module : fail(err::kModuleNotFound, 0u);
}

// Accepts a process or a module. The kernel's processes are tried first, then its modules, and the
// loader's record of the current process is asked if neither gave a path. If that has none either,
// the call fails with kInvalidHandle.
CEAPI uint32_t GetModuleFileNameW(ceapi::Handle moduleOrProcess, char16_t* buffer, uint32_t size) {
    Runtime* runtime = enterCall();
    if (!runtime)
        return 0;
    if (!buffer || size == 0)
        return fail(err::kInvalidParameter, 0u);
    std::u16string path;
    {
        // The kernel mutex covers these reads only and is released before the loader takes the
        // device lock.
        auto& kernel = runtime->kernelObjects();
        std::lock_guard lock(kernel.mutex());
        const uint32_t process = moduleOrProcess == ceapi::kCurrentProcess
                                     ? currentProcessObject(*runtime)
                                     : kernel.processById(moduleOrProcess);
        if (process) {
            path = kernel.readText(kernel.read32(process + kl::process::kPath), 260);
        } else {
            for (uint32_t m : kernel.modules())
                if (m == moduleOrProcess)
                    path = kernel.readText(kernel.read32(m + kernel.moduleLayout().path), 260);
        }
    }
    if (path.empty())
        if (auto own =
                runtime->loader().modulePath(currentThread().currentProcessId, moduleOrProcess))
            path = *own;
    if (path.empty())
        return fail(err::kInvalidHandle, 0u);
    return static_cast<uint32_t>(copyText(path, buffer, size));
}

// Works on libraries in the loader's list for the current process. The core library and the
// executable are not in it and give kInvalidHandle.
CEAPI int DisableThreadLibraryCalls(ceapi::Handle module) {
    Runtime* runtime = enterCall();
    if (!runtime)
        return 0;
    return runtime->loader().disableThreadCalls(currentThread().currentProcessId, module)
               ? 1
               : fail(err::kInvalidHandle, 0);
}
