// What the document asks of the window around it: the views it updates, the
// frame it tells about the connection, the dialogs and message boxes of its
// commands. The monitor implements these with its toolkit; tests record them.
#pragma once

#include "kinglet/lists/actions/action_ports.h"
#include "kinglet/platman/interfaces.h"
#include "kinglet/symbols/call_stack_model.h"
#include "kinglet/symbols/crack_address_model.h"
#include "kinglet/symbols/find_module_model.h"
#include "kinglet/symbols/symbol_paths_model.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kinglet::lists {
class CListKind;
class CDeviceListKind;
} // namespace kinglet::lists

namespace kinglet::shell {

// Update hints: bits 1 refresh the process pane, 2 let it erase, 4 refresh the
// detail pane, 8 let it erase.
enum UpdateHint : uint32_t {
    kHintRefreshProcesses = 1,
    kHintEraseProcesses = 2,
    kHintRefreshDetail = 4,
    kHintEraseDetail = 8,
    kHintBothPanes = 5,
    kHintSelectionChanged = 12,
    kHintSelectionMoved = 4,
    kHintLinkClosed = 15,
};

// Who sent an update: the document itself or one of the two views.
enum class UpdateSender { Document, ProcessView, DetailView };

class DocumentViews {
public:
    virtual ~DocumentViews() = default;
    virtual void UpdateAllViews(UpdateSender sender, uint32_t hint) = 0;
    // The main window's title.
    virtual void SetTitle(const std::string& title) = 0;
    // The frame's connection-dependent parts (status bar, menus, timer).
    virtual void ConnectionChanged(bool connected) = 0;
    // The detail view attaches its list to the document's new lower-pane kind.
    virtual void AttachDetailKind(lists::CListKind& kind) = 0;
    virtual platman::OwnerWindow MainWindow() = 0;
};

// A file dialog's shape: title, filter ("Name (*.x)|*.x|...||") and default extension.
struct FileDialogSpec {
    std::string title;
    std::string filter;
    std::string defaultExtension;
};

struct RunRequest {
    std::u16string program;
    std::u16string commandLine;
};

class DocumentDialogs {
public:
    virtual ~DocumentDialogs() = default;
    virtual std::optional<std::filesystem::path> ChooseFileToOpen(const FileDialogSpec& spec) = 0;
    virtual std::optional<std::filesystem::path> ChooseFileToSave(const FileDialogSpec& spec) = 0;
    // The "Run" dialog; nothing when cancelled.
    virtual std::optional<RunRequest> RunProgram() = 0;
    // A message box captioned with the application name, OK button.
    virtual void ShowMessage(const std::string& text) = 0;
    // The modal symbol and source paths dialog over the model; true on OK.
    virtual bool EditSymbolPaths(symbols::SymbolPathsModel& model) = 0;
    // The modal crack-address and find-module dialogs, asking the device
    // through the queries given.
    virtual void CrackAddress(const symbols::CrackSettings& settings,
                              const symbols::DeviceModuleQuery& moduleAt) = 0;
    virtual void FindModule(const symbols::DeviceModuleNameQuery& moduleNameAt) = 0;
    // A new modeless call stack window for the thread, filled through the
    // engine and the device; false when the device sent no frames.
    virtual bool OpenCallStack(symbols::SymbolEngine& engine,
                               const symbols::SourcePathMappings& mappings,
                               const symbols::CallStackDevice& device,
                               const symbols::CallStackThread& thread) = 0;
    // The Select Columns sheet, one page per kind in the order given.
    virtual void SelectColumns(const std::vector<lists::CDeviceListKind*>& kinds) = 0;
    // The questions, messages and prompts of the list actions.
    virtual lists::actions::IActionPrompts& ActionPrompts() = 0;
};

} // namespace kinglet::shell
