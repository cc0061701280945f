// The document's commands of the symbol tools: the symbol and source paths,
// Crack Address, Find Module and the call stack window of a thread.
#include "kinglet/document/kinglet_doc.h"
#include "kinglet/protocol/protocol.h"
#include "kinglet/symbols/device_queries.h"
#include "suspended_refresh.h"

namespace kinglet::shell {

// The dialog works on a model, so Cancel leaves the settings as they were.
void CKingletDoc::OnFilePath() {
    symbols::SymbolPathsModel paths(m_settings.symbolPath, m_settings.sourcePath,
                                    m_settings.pathMappings);
    if (!m_dialogs.EditSymbolPaths(paths)) {
        return;
    }
    m_settings.symbolPath = paths.symbolPath;
    m_settings.sourcePath = paths.sourcePath;
    paths.StoreMappings(m_settings.pathMappings);
}

void CKingletDoc::OnCrackAddress() {
    // A local guard, so the flag is cleared however the dialog ends, even by an exception. Ticks
    // that arrive meanwhile still check the link but refresh nothing.
    SuspendedRefresh suspended(*this);
    m_dialogs.CrackAddress(
        {m_settings.symbolPath, m_settings.validatedSymbols, m_settings.pathMappings},
        symbols::DeviceModuleAt);
}

void CKingletDoc::OnFindModule() {
    SuspendedRefresh suspended(*this);
    m_dialogs.FindModule(symbols::DeviceModuleNameAt);
}

// The executable name in the process list wins over the name passed in, which remains only when
// the owner is not listed. For a thread record that name is its start module.
bool CKingletDoc::OpenCallStack(uint32_t threadId, uint32_t ownerProcessId,
                                const std::u16string& recordProcessName) {
    symbols::CallStackThread thread{ownerProcessId, threadId, recordProcessName};
    if (const uint8_t* process = ProcessRecord(ownerProcessId)) {
        thread.processName = protocol::ProcessView(process).ExeFile().ToU16String();
    }
    return m_dialogs.OpenCallStack(m_symbols, m_settings.pathMappings,
                                   symbols::LinkCallStackDevice(), thread);
}

void CKingletDoc::ViewCallStack(uint32_t threadId, uint32_t ownerProcessId,
                                std::u16string_view recordName) {
    if (SnapshotOpen()) {
        return;
    }
    OpenCallStack(threadId, ownerProcessId, std::u16string(recordName));
}

} // namespace kinglet::shell
