#pragma once

#include <cstdint>
#include <kinglet/lists/list_link.h>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// What the object actions need of the program: the requests they send, the
// questions and messages they show, and the inspection windows they open.
namespace kinglet::lists::actions {

// The request operations of the actions; each true when the exchange succeeded.
class IActionRequests {
public:
    virtual ~IActionRequests() = default;
    virtual bool TerminateProcess(uint32_t processId) = 0;
    virtual bool CompactHeaps(uint32_t processId) = 0;
    virtual bool LoadModule(uint32_t processId, std::u16string_view path) = 0;
    virtual bool TerminateThread(uint32_t threadId) = 0;
    virtual bool SuspendThread(uint32_t threadId) = 0;
    virtual bool ResumeThread(uint32_t threadId) = 0;
    virtual bool SetThreadPriority(uint32_t threadId, uint32_t priority) = 0;
    virtual bool UnloadModule(uint32_t processId, uint32_t moduleHandle) = 0;
    virtual bool BringWindowToTop(uint32_t window) = 0;
    virtual bool PostMessage(uint32_t window, uint32_t message, uint32_t wParam,
                             uint32_t lParam) = 0;
};

// Message boxes owned by the list and captioned with the application name,
// and the small input dialogs. Texts are UTF-8.
class IActionPrompts {
public:
    virtual ~IActionPrompts() = default;
    // Yes and No buttons, the exclamation icon; true on Yes.
    virtual bool AskYesNo(const std::string& text) = 0;
    // An OK button only.
    virtual void ShowMessage(const std::string& text) = 0;
    // The "Input Text" dialog with the caller's title and label; none when cancelled.
    virtual std::optional<std::u16string> InputText(const std::string& title,
                                                    const std::string& label) = 0;
    // The "Load Module" dialog; none when cancelled.
    virtual std::optional<std::u16string> LoadModulePath() = 0;
};

// The windows of other tools that list actions open. A window that is not
// built yet is unavailable: its menu items are disabled and its triggers do
// nothing.
enum class InspectionWindow { CallStack, HeapMap, DebugZones, PhysicalPages, MemoryEditor };

// Debug zones target kinds.
inline constexpr uint32_t kZonesOfModule = 0;
inline constexpr uint32_t kZonesOfProcess = 1;

class IInspectionWindows {
public:
    virtual ~IInspectionWindows() = default;
    virtual bool Available(InspectionWindow window) const = 0;
    // Modeless; the thread's record as the kind keeps it.
    virtual void OpenCallStack(std::span<const uint8_t> threadRecord) = 0;
    // Modeless, a new window each time.
    virtual void OpenHeapMap(uint32_t processId) = 0;
    virtual void OpenDebugZones(uint32_t targetKind, uint32_t target) = 0;
    virtual void OpenPhysicalPages(uint32_t address, uint32_t size) = 0;
    virtual void OpenMemoryEditor(uint32_t processId, uint32_t address, uint32_t size) = 0;
};

// Everything an action model reaches; the kind environment gives the link
// (for the device's OS version and the module-users list) and the selected process.
struct ActionPorts {
    IKindEnvironment& environment;
    IActionRequests& requests;
    IActionPrompts& prompts;
    IInspectionWindows& windows;
};

} // namespace kinglet::lists::actions
