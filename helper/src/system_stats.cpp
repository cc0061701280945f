#include "system_stats.h"

#include "helper_state.h"
#include "object_details.h"

#include <ceapi/ceapi.h>
#include <cstdio>
#include <cstring>
#include <kinglet/protocol/helper_interface.h>
#include <string>

namespace kinglet::helper {
namespace {

constexpr char kStars[] = "***************************";

// One line of ASCII text (with UTF-16 names already narrowed) to the debug output.
void Say(const std::string& line) {
    std::u16string wide(line.begin(), line.end());
    OutputDebugStringW(wide.c_str());
}

std::string Narrow(const char16_t* text, size_t maxUnits) {
    std::string out;
    for (size_t i = 0; i < maxUnits && text[i] != 0; ++i) {
        out += text[i] < 0x80 ? static_cast<char>(text[i]) : '?';
    }
    return out;
}

template <typename... Args> std::string Format(const char* format, Args... args) {
    char line[512];
    std::snprintf(line, sizeof line, format, args...);
    return line;
}

uint32_t U32At(const std::byte* bytes, size_t at) {
    uint32_t value;
    std::memcpy(&value, bytes + at, 4);
    return value;
}

void ReportProcesses(const ToolhelpTable& t) {
    Say(std::string("\r\n") + kStars + "Start to report all process stats" + kStars + "\r\n");
    const ceapi::Handle snapshot =
        t.CreateToolhelp32Snapshot(ceapi::kSnapProcess | ceapi::kSnapNoHeaps, 0);
    ceapi::ProcessEntry entry{};
    entry.size = sizeof entry;
    for (int ok = snapshot != ceapi::kInvalidHandle && t.Process32First(snapshot, &entry); ok;
         ok = t.Process32Next(snapshot, &entry)) {
        protocol::ProcessDetailsRecord details;
        GetProcessDetails(entry.processId, details.bytes().data());
        Say(Format(
            ">>Name=%32s, PID=0x%08X, VMBase=0x%08X, ThrdCnt=%d, SlotNum=%d, MainThrdID=0x%08X\r\n",
            Narrow(entry.exeFile, 260).c_str(), entry.processId, entry.memoryBase,
            static_cast<int>(entry.threadCount), static_cast<int>(details.view().SlotNumber()),
            details.view().MainThreadId()));
    }
    Say(std::string(kStars) + "End of reporting all process stats" + kStars + "\r\n");
    if (snapshot != ceapi::kInvalidHandle) {
        t.CloseToolhelp32Snapshot(snapshot);
    }
}

void ReportThreads(const ToolhelpTable& t) {
    Say(std::string("\r\n") + kStars + "Start to report all thread stats" + kStars + "\r\n");
    const ceapi::Handle snapshot = t.CreateToolhelp32Snapshot(ceapi::kSnapThread, 0);
    ceapi::ThreadEntry entry{};
    entry.size = sizeof entry;
    for (int ok = snapshot != ceapi::kInvalidHandle && t.Thread32First(snapshot, &entry); ok;
         ok = t.Thread32Next(snapshot, &entry)) {
        Say(Format("==BEGIN of Thread: 0x%08X......\r\n", entry.threadId));
        // Room for either flavour; the common details and the context's start
        // lie at the same offsets in both.
        protocol::ThreadX86DetailsRecord record;
        GetThreadDetails(entry.threadId, record.bytes().data());
        const protocol::ThreadArmDetailsView d(record.bytes().data());
        const uint32_t start = d.StartAddress();
        const std::string module = Narrow(
            reinterpret_cast<const char16_t*>(d.data() + protocol::kThreadDetailsStartModuleOffset),
            260);
        Say(Format(
            "==ThrdID=0x%08X, Owner Proc=0x%08X, Curr Proc=0x%08X, Prio=%d, ThrdEntry=0x%08X, "
            "AltThrdEntry=0x%08X, TotalTime=0x%x, In Mod=%s\r\n",
            entry.threadId, entry.ownerProcessId, entry.currentProcessId,
            static_cast<int>(entry.basePriority), start, start, d.KernelTimeMs() + d.UserTimeMs(),
            module.c_str()));
        // Psr, R0..R12, Sp, Lr, Pc
        const std::byte* c = d.data() + protocol::ThreadArmDetailsLayout::Psr.offset;
        auto r = [&](int index) { return U32At(c, 4 * static_cast<size_t>(index)); };
        Say(Format("==Psr=0x%08X, R0=0x%08X, R1=0x%08X, R2=0x%08X, R3=0x%08X, R4=0x%08X, R5=0x%x, "
                   "R6=0x%08X\r\n",
                   r(0), r(1), r(2), r(3), r(4), r(5), r(6), r(7)));
        Say(Format(
            "==R7=0x%08X, R8=0x%08X, R9=0x%08X, R10=0x%08X, R11=0x%08X, R12=0x%08X, Sp=0x%x, "
            "Lr=0x%08X, Pc=0x%08X\r\n",
            r(8), r(9), r(10), r(11), r(12), r(13), r(14), r(15), r(16)));
        Say(Format("==  END of Thread: 0x%08X......\r\n", entry.threadId));
    }
    Say(std::string(kStars) + "END of reporting all thread stats" + kStars + "\r\n");
    if (snapshot != ceapi::kInvalidHandle) {
        t.CloseToolhelp32Snapshot(snapshot);
    }
}

} // namespace

void ReportSystemStats() {
    const ToolhelpTable& t = State().toolhelp;
    if (t.CreateToolhelp32Snapshot == nullptr) {
        return;
    }
    ReportProcesses(t);
    ReportThreads(t);
}

} // namespace kinglet::helper
