/*
 * Resolves a raw stack frame to its module, function and source line, and builds the row text from
 * the result. The row text reads what resolving left in the entry, so resolving comes first. When
 * the symbols registered so far don't answer, the device is the source of truth: its record of the
 * module at the address decides which image is loaded for a second attempt.
 */
#include "kinglet/symbols/call_stack_frames.h"

#include "kinglet/protocol/text.h"
#include "utf8_text.h"

namespace kinglet::symbols {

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
    // Emptied before the query, whose return value is not used; an empty file name afterwards is
    // what tells that no module is known.
    entry.deviceModule = DeviceModule{};
    queryDevice(symbols.address, entry.deviceModule);
    if (engine.resolve(symbols))
        return;
    // A module still registered over this address would make the load below fail, because
    // overlapping ranges are refused.
    if (SymbolContext* context = engine.context()) {
        if (auto covering = context->moduleInfo(symbols.address))
            context->unloadModule(covering->base);
    }
    const DeviceModule& device = entry.deviceModule;
    if (device.fileName.empty())
        return;
    // Set before loading, so the row can name the device's module even when no image can be
    // loaded.
    symbols.module = device.fileName;
    // With a device record the result is 1 and not a base, so it is only compared with 0.
    if (engine.loadModule(device.fileName, "", device.base, device.size, &device) != 0)
        engine.resolve(symbols);
}

std::u16string callStackRowText(const CallStackEntry& entry) {
    const FrameSymbols& s = entry.symbols;
    std::string row;
    // The row has three forms, by how much is known: source file, function and line; module and
    // function; or just module and address, as in "app.exe!0x00011234()".
    if (s.hasLine) {
        row =
            formatted("%s!%s()+%d (line %d) (%s!0x%08x)", s.sourceFile.c_str(), s.function.c_str(),
                      int(s.displacement), int(s.line), s.module.c_str(), s.address);
    } else if (!s.function.empty()) {
        row = formatted("%s!%s()+%d (0x%08x)", s.module.c_str(), s.function.c_str(),
                        int(s.displacement), s.address);
    } else {
        row = formatted("%s!0x%08x()", s.module.c_str(), s.address);
    }
    if (entry.frame.currentProcess != entry.ownerProcess)
        row += formatted(" (In proc 0x%08x)", entry.frame.currentProcess);
    return protocol::Utf8ToUtf16(row);
}

} // namespace kinglet::symbols
