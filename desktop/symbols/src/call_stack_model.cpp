/*
 * Holds the frames of one thread's call stack with their row texts, the selected row and what the
 * details and source pane show for it. Entries and rows are parallel vectors: the same index names
 * the same frame in both, and the selection is such an index. Frames are resolved as they are
 * added; locating an image later can resolve them all again and rewrite their rows in place.
 * ShowSelection reads the selected entry afresh, so it has to be called again after a change to
 * show it.
 */
#include "kinglet/symbols/call_stack_model.h"

#include "kinglet/protocol/text.h"
#include "utf8_text.h"

namespace kinglet::symbols {

namespace {

// The longest image path the engine is handed when a symbol is located.
constexpr std::size_t kImagePathBytes = 260;

// The longest function name the location label shows, in characters.
constexpr std::size_t kLocationFunctionChars = 512;

std::string Hex8(uint32_t value) {
    return formatted("%08X", value);
}

} // namespace

std::u16string CallStackTitle(const CallStackThread& thread) {
    return u"Call Stack - " + thread.processName +
           protocol::Utf8ToUtf16(
               formatted(" [PID:%08X, TID:%08X)]", thread.ownerProcess, thread.thread));
}

CallStackDetails CallStackDetailsOf(const CallStackEntry& entry) {
    CallStackDetails details;
    for (std::size_t i = 0; i < details.params.size(); ++i) {
        details.params[i] = Hex8(entry.frame.params[i]);
    }
    details.framePointer = Hex8(entry.frame.framePointer);
    details.currentProcess = Hex8(entry.frame.currentProcess);
    const FrameSymbols& s = entry.symbols;
    if (s.hasLine) {
        details.sourcePath = s.sourceFile;
        details.location =
            formatted("%s() Line: %d, Address: 0x%08X",
                      protocol::ValidUtf8(s.function, kLocationFunctionChars).c_str(), int(s.line),
                      s.address);
    } else {
        // Without a source line there is no source file to name, so the path label falls back to
        // the device's module file.
        details.sourcePath = entry.deviceModule.fileName;
        details.location = formatted("Address: 0x%08X", s.address);
    }
    return details;
}

CallStackModel::CallStackModel(CallStackThread thread, const SourcePathMappings& mappings,
                               RowTextWidth rowTextWidth, int rowMargin)
    : m_thread(std::move(thread)), m_mappings(mappings), m_rowTextWidth(std::move(rowTextWidth)),
      m_rowMargin(rowMargin) {}

void CallStackModel::AddFrames(SymbolEngine& engine, const DeviceModuleQuery& moduleAt,
                               const std::vector<RawCallFrame>& frames) {
    for (const RawCallFrame& frame : frames) {
        CallStackEntry entry;
        // The owner process has to be set before the row text is made, which compares it with the
        // frame's current process.
        entry.ownerProcess = m_thread.ownerProcess;
        entry.thread = m_thread.thread;
        entry.processName = m_thread.processName;
        entry.frame = frame;
        resolveCallStackFrame(engine, moduleAt, entry);
        AddFrame(std::move(entry));
    }
}

void CallStackModel::AddFrame(CallStackEntry entry) {
    // The text is made before the entry is moved away, and both vectors grow together to keep
    // their indexes equal.
    m_rows.push_back(callStackRowText(entry));
    m_entries.push_back(std::move(entry));
    GrowExtent(m_rows.back());
    // The first frame becomes the selection by itself; later ones leave the user's choice alone.
    if (m_rows.size() == 1) {
        m_selection = 0;
    }
}

void CallStackModel::GrowExtent(const std::u16string& row) {
    const int width = m_rowTextWidth(row) + m_rowMargin;
    // The extent only grows, so it stays wide enough for the widest row measured, even after that
    // row's text gets shorter.
    if (width > m_horizontalExtent) {
        m_horizontalExtent = width;
    }
}

// The pointer leads into the vector of entries, so adding a frame can invalidate it. Null means no
// selection.
const CallStackEntry* CallStackModel::SelectedEntry() const {
    return m_selection ? &m_entries[*m_selection] : nullptr;
}

void CallStackModel::Select(std::size_t row) {
    // A row out of range is ignored and the former selection stays, which keeps the index valid
    // for SelectedEntry.
    if (row < m_entries.size()) {
        m_selection = row;
    }
}

CallStackModel::SelectionView CallStackModel::ShowSelection(bool sourcePaneShown) {
    SelectionView view;
    const CallStackEntry* entry = SelectedEntry();
    if (!entry) {
        return view;
    }
    view.details = CallStackDetailsOf(*entry);
    if (sourcePaneShown && entry->symbols.hasLine) {
        view.source =
            m_pane.Show(m_cache, m_mappings, entry->symbols.sourceFile, entry->symbols.line);
        // The opened path can differ from the recorded one through a mapping, so on a reload the
        // label names the file really opened.
        if (view.source.reload) {
            view.details.sourcePath = view.source.openedPath;
        }
    } else {
        m_pane.Forget();
    }
    return view;
}

bool CallStackModel::FolderHoldsSelectedImage(const SymbolEngine& engine,
                                              const std::string& folder) const {
    const CallStackEntry* entry = SelectedEntry();
    return entry && engine.validateImage(entry->deviceModule, folder);
}

bool CallStackModel::LocateSymbol(SymbolEngine& engine, const std::string& folder) {
    const CallStackEntry* entry = SelectedEntry();
    SymbolContext* context = engine.context();
    if (!entry || !context) {
        return false;
    }
    // The covering module has to go first, since loading over a registered range fails.
    if (auto covering = context->moduleInfo(entry->symbols.address)) {
        context->unloadModule(covering->base);
    }
    std::string imageFolder = folder;
    // Keeps the join below from doubling the separator: "/sym/" and "app.exe" give "/sym/app.exe".
    // A lone "/" is left as it is.
    if (imageFolder.size() > 1 && imageFolder.back() == '/') {
        imageFolder.pop_back();
    }
    const std::string imagePath =
        truncateUtf8(imageFolder + "/" + entry->symbols.module, kImagePathBytes);
    // Size 0 takes the extent from the image, and the null record means that it is not compared
    // with the device's file here. The base is still the device's, so that the frame's address
    // falls inside the module.
    if (engine.loadModule(imagePath, "", entry->deviceModule.base, 0, nullptr) == 0) {
        return false;
    }
    const std::string widerPath = engine.searchPath() + ";" + folder;
    // The wider path goes to the context alone for the trial. The engine's own path is changed
    // only after success, and until then serves to put the context back.
    context->setSearchPath(widerPath);
    // The trial runs on a copy, so a failed attempt leaves the results on display untouched.
    FrameSymbols again = entry->symbols;
    again.clearResults();
    if (!engine.resolve(again)) {
        context->setSearchPath(engine.searchPath());
        return false;
    }
    engine.setSearchPath(widerPath);
    ResolveAllAgain(engine);
    return true;
}

// Changes the path that the next ShowSelection looks up; the row text is not rebuilt.
void CallStackModel::SetSelectedSourceFile(const std::string& path) {
    if (m_selection) {
        m_entries[*m_selection].symbols.sourceFile = path;
    }
}

void CallStackModel::ResolveAllAgain(SymbolEngine& engine) {
    for (std::size_t row = 0; row < m_entries.size(); ++row) {
        FrameSymbols& symbols = m_entries[row].symbols;
        // The address is not set again before resolving, so this relies on clearResults leaving it
        // in place.
        symbols.clearResults();
        if (engine.resolve(symbols)) {
            m_rows[row] = callStackRowText(m_entries[row]);
            GrowExtent(m_rows[row]);
        }
    }
}

} // namespace kinglet::symbols
