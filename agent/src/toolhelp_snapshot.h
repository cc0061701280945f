// A tool-help snapshot that closes itself, and walks over its entries.
#pragma once

#include <cstdint>

#include "agent_session.h"

namespace kinglet::agent {

class ToolhelpSnapshot {
public:
    ToolhelpSnapshot(const ToolhelpTable& toolhelp, uint32_t flags, uint32_t processId)
        : toolhelp_(toolhelp),
          handle_(toolhelp.CreateToolhelp32Snapshot(flags, processId)) {}
    ~ToolhelpSnapshot() {
        if (valid()) {
            toolhelp_.CloseToolhelp32Snapshot(handle_);
        }
    }
    ToolhelpSnapshot(const ToolhelpSnapshot&) = delete;
    ToolhelpSnapshot& operator=(const ToolhelpSnapshot&) = delete;

    bool valid() const { return handle_ != ceapi::kInvalidHandle && handle_ != 0; }
    ceapi::Handle handle() const { return handle_; }

    // Calls visit(entry) for every process (thread, module, heap list) entry;
    // a visit returning false stops the walk. The entry's size field is set
    // before the first call.
    template <typename Visit>
    void ForEachProcess(ceapi::ProcessEntry& entry, Visit visit) const {
        Walk(entry, toolhelp_.Process32First, toolhelp_.Process32Next, visit);
    }
    template <typename Visit>
    void ForEachThread(ceapi::ThreadEntry& entry, Visit visit) const {
        Walk(entry, toolhelp_.Thread32First, toolhelp_.Thread32Next, visit);
    }
    template <typename Visit>
    void ForEachModule(ceapi::ModuleEntry& entry, Visit visit) const {
        Walk(entry, toolhelp_.Module32First, toolhelp_.Module32Next, visit);
    }
    template <typename Visit>
    void ForEachHeapList(ceapi::HeapList& entry, Visit visit) const {
        Walk(entry, toolhelp_.Heap32ListFirst, toolhelp_.Heap32ListNext, visit);
    }

private:
    template <typename Entry, typename First, typename Next, typename Visit>
    void Walk(Entry& entry, First first, Next next, Visit& visit) const {
        if (!valid()) {
            return;
        }
        entry.size = sizeof(Entry);
        for (int more = first(handle_, &entry); more != 0; more = next(handle_, &entry)) {
            if (!visit(entry)) {
                break;
            }
        }
    }

    const ToolhelpTable& toolhelp_;
    ceapi::Handle handle_;
};

}  // namespace kinglet::agent
