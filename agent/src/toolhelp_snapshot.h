// A tool-help snapshot that closes itself, and walks over its entries.
#pragma once

#include "agent_session.h"

#include <cstdint>

namespace kinglet::agent {

class ToolhelpSnapshot {
public:
    ToolhelpSnapshot(const ToolhelpTable& toolhelp, uint32_t flags, uint32_t processId)
        : m_toolhelp(toolhelp), m_handle(toolhelp.CreateToolhelp32Snapshot(flags, processId)) {}
    ~ToolhelpSnapshot() {
        if (valid()) {
            m_toolhelp.CloseToolhelp32Snapshot(m_handle);
        }
    }
    ToolhelpSnapshot(const ToolhelpSnapshot&) = delete;
    ToolhelpSnapshot& operator=(const ToolhelpSnapshot&) = delete;

    bool valid() const { return m_handle != ceapi::kInvalidHandle && m_handle != 0; }
    ceapi::Handle handle() const { return m_handle; }

    // Calls visit(entry) for every process (thread, module, heap list) entry;
    // a visit returning false stops the walk. The entry's size field is set
    // before the first call.
    template <typename Visit> void ForEachProcess(ceapi::ProcessEntry& entry, Visit visit) const {
        Walk(entry, m_toolhelp.Process32First, m_toolhelp.Process32Next, visit);
    }
    template <typename Visit> void ForEachThread(ceapi::ThreadEntry& entry, Visit visit) const {
        Walk(entry, m_toolhelp.Thread32First, m_toolhelp.Thread32Next, visit);
    }
    template <typename Visit> void ForEachModule(ceapi::ModuleEntry& entry, Visit visit) const {
        Walk(entry, m_toolhelp.Module32First, m_toolhelp.Module32Next, visit);
    }
    template <typename Visit> void ForEachHeapList(ceapi::HeapList& entry, Visit visit) const {
        Walk(entry, m_toolhelp.Heap32ListFirst, m_toolhelp.Heap32ListNext, visit);
    }

private:
    template <typename Entry, typename First, typename Next, typename Visit>
    void Walk(Entry& entry, First first, Next next, Visit& visit) const {
        if (!valid()) {
            return;
        }
        entry.size = sizeof(Entry);
        for (int more = first(m_handle, &entry); more != 0; more = next(m_handle, &entry)) {
            if (!visit(entry)) {
                break;
            }
        }
    }

    const ToolhelpTable& m_toolhelp;
    ceapi::Handle m_handle;
};

} // namespace kinglet::agent
