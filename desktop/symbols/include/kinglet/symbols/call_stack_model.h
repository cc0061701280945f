// What a call stack window shows for one thread: its title, one row per
// frame, the selected frame's details and source, and the frame list's
// horizontal extent. The window draws it and forwards the user's actions.
#pragma once

#include "kinglet/symbols/call_stack_frames.h"
#include "kinglet/symbols/source_pane_model.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kinglet::symbols {

// Frames asked of the device for one call stack.
inline constexpr uint32_t kMaxCallStackFrames = 100;

struct CallStackThread {
    uint32_t ownerProcess = 0;
    uint32_t thread = 0;
    std::u16string processName; // as the process list shows it, else the thread record's
};

// The device questions that filling a call stack asks.
struct CallStackDevice {
    // Up to maxFrames frames, innermost first; empty when the request failed.
    std::function<std::vector<RawCallFrame>(uint32_t threadId, uint32_t maxFrames)> callStack;
    DeviceModuleQuery moduleAt;
};

// "Call Stack - name [PID:%08X, TID:%08X)]"
std::u16string CallStackTitle(const CallStackThread& thread);

// The texts of the detail labels for one frame (UTF-8).
struct CallStackDetails {
    std::array<std::string, 4> params;
    std::string framePointer;
    std::string currentProcess;
    std::string sourcePath; // the source file with a line, else the device module's file
    std::string location;
};

CallStackDetails CallStackDetailsOf(const CallStackEntry& entry);

// Width in pixels of a row's text in the frame list.
using RowTextWidth = std::function<int(const std::u16string& text)>;

class CallStackModel {
public:
    // rowMargin: what a row needs beside its text (a vertical scroll bar and
    // the list's two edges).
    CallStackModel(CallStackThread thread, const SourcePathMappings& mappings,
                   RowTextWidth rowTextWidth, int rowMargin);

    const CallStackThread& Thread() const { return m_thread; }

    // Resolves each frame in order and adds it.
    void AddFrames(SymbolEngine& engine, const DeviceModuleQuery& moduleAt,
                   const std::vector<RawCallFrame>& frames);
    // Adds one resolved frame: its row, the extent, and the first row selected.
    void AddFrame(CallStackEntry entry);

    const std::vector<std::u16string>& Rows() const { return m_rows; }
    const std::vector<CallStackEntry>& Entries() const { return m_entries; }
    // The widest row width so far; it never shrinks.
    int HorizontalExtent() const { return m_horizontalExtent; }

    std::optional<std::size_t> Selection() const { return m_selection; }
    const CallStackEntry* SelectedEntry() const;
    void Select(std::size_t row);

    // What a selection change shows: the selected frame's labels and, when
    // the source pane is shown and the frame has a line, its source (the
    // source path label then names the file actually opened when the pane
    // loads another file). Otherwise the pane forgets the file it showed.
    struct SelectionView {
        CallStackDetails details;
        SourceShowing source;
    };
    SelectionView ShowSelection(bool sourcePaneShown);
    const SourcePaneModel& Pane() const { return m_pane; }

    // Whether the folder holds the selected frame's image as the device has it.
    bool FolderHoldsSelectedImage(const SymbolEngine& engine, const std::string& folder) const;
    // Registers the selected frame's image from the folder at the device's
    // base and, when the frame then resolves, keeps the folder on the
    // engine's search path and resolves every row again. False when the
    // image did not register or the frame still did not resolve.
    bool LocateSymbol(SymbolEngine& engine, const std::string& folder);
    // The selected frame's source file, picked by the user.
    void SetSelectedSourceFile(const std::string& path);
    // Resolves every row again; rows that resolve to nothing keep their text.
    void ResolveAllAgain(SymbolEngine& engine);

private:
    void GrowExtent(const std::u16string& row);

    CallStackThread m_thread;
    const SourcePathMappings& m_mappings;
    RowTextWidth m_rowTextWidth;
    int m_rowMargin;
    std::vector<CallStackEntry> m_entries;
    std::vector<std::u16string> m_rows;
    int m_horizontalExtent = 0;
    std::optional<std::size_t> m_selection;
    SourceFileCache m_cache;
    SourcePaneModel m_pane;
};

} // namespace kinglet::symbols
