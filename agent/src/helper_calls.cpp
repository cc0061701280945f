#include "helper_calls.h"

#include "agent_flavour.h"
#include "ceapi/fault.h"
#include "ceapi/kernel.h"

#include <cstring>

namespace kinglet::agent {
namespace {

using protocol::HelperInterface;

// Calls the operation when the interface has it; 0 when it does not or when
// the helper faulted. A fault may leave the thread in kernel mode or with a
// wider access key, so both are restored then.
template <auto HelperInterface::*Operation, typename... Args>
auto Guarded(const AgentSession& session, Args... args)
    -> decltype((session.helper->*Operation)(args...)) {
    using Result = decltype((session.helper->*Operation)(args...));
    if (session.helper == nullptr || session.helper->*Operation == nullptr) {
        return Result{0};
    }
    const uint32_t accessKey = GetCurrentPermissions();
    const int kernelMode = SetKMode(0);
    SetKMode(kernelMode);
    try {
        return (session.helper->*Operation)(args...);
    } catch (const ceapi::AccessFault&) {
        SetKMode(kernelMode);
        SetProcPermissions(accessKey);
        return Result{0};
    }
}

template <typename Result> Result ClearedOnFailure(Result result, void* out, std::size_t size) {
    if (result == 0) {
        std::memset(out, 0, size);
    }
    return result;
}

} // namespace

uint32_t HelperLoadLibraryInProcess(const AgentSession& s, const char16_t* name, uint32_t pid) {
    return Guarded<&HelperInterface::LoadLibraryInProcess>(s, name, pid);
}

int32_t HelperFreeLibraryInProcess(const AgentSession& s, uint32_t module, uint32_t pid) {
    return Guarded<&HelperInterface::FreeLibraryInProcess>(s, module, pid);
}

uint32_t HelperOpenThreadById(const AgentSession& s, uint32_t access, int32_t inherit,
                              uint32_t tid) {
    return Guarded<&HelperInterface::OpenThreadById>(s, access, inherit, tid);
}

uint32_t HelperGetCallStack(const AgentSession& s, uint32_t thread, uint32_t maxFrames,
                            void* frames, uint32_t flags, uint32_t skip) {
    return Guarded<&HelperInterface::GetCallStack>(s, thread, maxFrames, frames, flags, skip);
}

int32_t HelperGetProcessDetails(const AgentSession& s, uint32_t pid, void* details) {
    return ClearedOnFailure(Guarded<&HelperInterface::GetProcessDetails>(s, pid, details), details,
                            protocol::kProcessDetailsSize);
}

int32_t HelperGetThreadDetails(const AgentSession& s, uint32_t tid, void* details) {
    return ClearedOnFailure(Guarded<&HelperInterface::GetThreadDetails>(s, tid, details), details,
                            kThreadDetailsSize);
}

int32_t HelperGetModuleDetails(const AgentSession& s, uint32_t module, void* details) {
    return ClearedOnFailure(Guarded<&HelperInterface::GetModuleDetails>(s, module, details),
                            details, protocol::kModuleDetailsSize);
}

uint32_t HelperOpenHandleList(const AgentSession& s, uint32_t flags, uint32_t pid) {
    return Guarded<&HelperInterface::OpenHandleList>(s, flags, pid);
}

int32_t HelperFirstHandle(const AgentSession& s, uint32_t walk, void* record) {
    return Guarded<&HelperInterface::FirstHandle>(s, walk, record);
}

int32_t HelperNextHandle(const AgentSession& s, uint32_t walk, void* record) {
    return Guarded<&HelperInterface::NextHandle>(s, walk, record);
}

int32_t HelperCloseHandleList(const AgentSession& s, uint32_t walk) {
    return Guarded<&HelperInterface::CloseHandleList>(s, walk);
}

uint32_t HelperGetProcessBase(const AgentSession& s, uint32_t pid) {
    return Guarded<&HelperInterface::GetProcessBase>(s, pid);
}

uint32_t HelperGetThreadStackBase(const AgentSession& s, uint32_t tid) {
    return Guarded<&HelperInterface::GetThreadStackBase>(s, tid);
}

int32_t HelperGetThreadTotalTime(const AgentSession& s, uint32_t tid, uint32_t* totalMs) {
    return Guarded<&HelperInterface::GetThreadTotalTime>(s, tid, totalMs);
}

int32_t HelperFindModuleByAddress(const AgentSession& s, uint32_t address, char16_t* name,
                                  uint32_t nameUnits, uint32_t* base, uint32_t* size,
                                  int32_t fullPath) {
    int32_t found = Guarded<&HelperInterface::FindModuleByAddress>(s, address, name, nameUnits,
                                                                   base, size, fullPath);
    if (found == 0) {
        if (name != nullptr && nameUnits != 0) {
            name[0] = u'\0';
        }
        if (base != nullptr) {
            *base = 0;
        }
        if (size != nullptr) {
            *size = 0;
        }
    }
    return found;
}

int32_t HelperGetMappedFileName(const AgentSession& s, uint32_t address, char16_t* name,
                                uint32_t nameUnits) {
    int32_t found = Guarded<&HelperInterface::GetMappedFileName>(s, address, name, nameUnits);
    if (found == 0 && name != nullptr && nameUnits != 0) {
        name[0] = u'\0';
    }
    return found;
}

uint32_t HelperVirtualToPhysical(const AgentSession& s, uint32_t address) {
    return Guarded<&HelperInterface::VirtualToPhysical>(s, address);
}

} // namespace kinglet::agent
