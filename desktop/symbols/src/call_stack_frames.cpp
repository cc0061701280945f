#include "kinglet/symbols/call_stack_frames.h"

#include "kinglet/protocol/text.h"
#include "utf8_text.h"

namespace kinglet::symbols {

namespace {

constexpr uint32_t kSlotSize = 0x02000000; // 32 MB a process slot
constexpr uint32_t kSlotMask = kSlotSize - 1;
constexpr uint32_t kProcessSlotsEnd = 0x42000000; // slots 1 to 32

// The address to look up in the module: a library that every process maps
// at the same slot 0 address is named at that base, but its code seen from a
// process runs in that process's slot (the slot's base plus the slot 0
// address), so such an address is taken back to slot 0.
uint32_t addressInModule(uint32_t address, const DeviceModule& module) {
    const bool inModule = address - module.base < module.size;
    const bool inProcessSlot = address >= kSlotSize && address < kProcessSlotsEnd;
    if (!inModule && inProcessSlot && module.base < kSlotSize &&
        (address & kSlotMask) - module.base < module.size)
        return address & kSlotMask;
    return address;
}

// Resolves through the images already registered, else registers the
// device's module at its base and resolves again.
void resolveInModule(SymbolEngine& engine, const DeviceModule& device, FrameSymbols& symbols) {
    if (engine.resolve(symbols))
        return;
    if (SymbolContext* context = engine.context()) {
        if (auto covering = context->moduleInfo(symbols.address))
            context->unloadModule(covering->base);
    }
    if (device.fileName.empty())
        return;
    symbols.module = device.fileName;
    if (engine.loadModule(device.fileName, "", device.base, device.size, &device) != 0)
        engine.resolve(symbols);
}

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
    entry.deviceModule = DeviceModule{};
    const uint32_t address = entry.frame.returnAddress;
    // (A device's answer may be its zero record: no module there.)
    const bool known =
        queryDevice(address, entry.deviceModule) && !entry.deviceModule.fileName.empty();
    if (!known && address >= kSlotSize && address < kProcessSlotsEnd) {
        // A device that looks addresses up as they are (OS 4) knows a slot 0
        // library only at its slot 0 address.
        DeviceModule slotZero;
        if (queryDevice(address & kSlotMask, slotZero) && !slotZero.fileName.empty() &&
            slotZero.base < kSlotSize)
            entry.deviceModule = slotZero;
    }
    const DeviceModule& device = entry.deviceModule;
    symbols.address = device.fileName.empty() ? entry.frame.returnAddress
                                              : addressInModule(entry.frame.returnAddress, device);
    resolveInModule(engine, device, symbols);
    // The row shows the address the device gave.
    symbols.address = entry.frame.returnAddress;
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
