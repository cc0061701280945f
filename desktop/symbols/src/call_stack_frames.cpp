#include "kinglet/symbols/call_stack_frames.h"

#include "kinglet/symbols/text_encoding.h"

#include <cwchar>

namespace kinglet::symbols {

namespace {
// Row texts are formatted into a buffer of this many wide characters.
constexpr std::size_t kRowBufferChars = 4096;
} // namespace

RawCallFrame RawCallFrame::from(const protocol::CallFrameView& record) {
    return RawCallFrame{record.ReturnAddress(),
                        record.FramePointer(),
                        record.CurrentProcess(),
                        {record.Param0(), record.Param1(), record.Param2(), record.Param3()}};
}

void resolveCallStackFrame(SymbolEngine& engine, const DeviceModuleQuery& queryDevice,
                           CallStackEntry& entry) {
    FrameSymbols& symbols = entry.symbols;
    symbols.clearResults();
    symbols.address = entry.frame.returnAddress;
    entry.deviceModule = DeviceModule{};
    queryDevice(symbols.address, entry.deviceModule);
    if (engine.resolve(symbols))
        return;
    if (SymbolContext* context = engine.context()) {
        if (auto covering = context->moduleInfo(symbols.address))
            context->unloadModule(covering->base);
    }
    const DeviceModule& device = entry.deviceModule;
    if (device.fileName.empty())
        return;
    symbols.module = device.fileName;
    if (engine.loadModule(toUtf8(device.fileName), "", device.base, device.size, &device) != 0)
        engine.resolve(symbols);
}

std::wstring callStackRowText(const CallStackEntry& entry) {
    const FrameSymbols& s = entry.symbols;
    wchar_t row[kRowBufferChars] = {};
    if (s.hasLine) {
        // This form leaves room for nothing more than 4094 characters.
        std::swprintf(row, kRowBufferChars - 1, L"%ls!%ls()+%d (line %d) (%ls!0x%08x)",
                      s.sourceFile.c_str(), s.function.c_str(), int(s.displacement), int(s.line),
                      s.module.c_str(), s.address);
    } else if (!s.function.empty()) {
        std::swprintf(row, kRowBufferChars, L"%ls!%ls()+%d (0x%08x)", s.module.c_str(),
                      s.function.c_str(), int(s.displacement), s.address);
    } else {
        std::swprintf(row, kRowBufferChars, L"%ls!0x%08x()", s.module.c_str(), s.address);
    }
    std::wstring text(row);
    if (entry.frame.currentProcess != entry.ownerProcess) {
        wchar_t suffix[32];
        std::swprintf(suffix, 32, L" (In proc 0x%08x)", entry.frame.currentProcess);
        text += suffix;
        if (text.size() > kRowBufferChars - 1)
            text.resize(kRowBufferChars - 1);
    }
    return text;
}

} // namespace kinglet::symbols
