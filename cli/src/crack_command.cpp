#include "crack_command.h"

#include "kinglet/link/requests.h"
#include "kinglet/protocol/protocol.h"
#include "kinglet/symbols/crack_address_model.h"
#include "kinglet/symbols/device_queries.h"
#include "kinglet/symbols/find_module_model.h"
#include "kinglet/symbols/text_encoding.h"
#include "number_argument.h"
#include "table_output.h"

#include <cwchar>

namespace kinglet::cli {

namespace {

namespace wire = kinglet::protocol;

// The text of the line the address resolved to.
std::wstring LineText(const symbols::CrackAddressModel& model) {
    const auto& h = model.highlight;
    return model.sourceText.substr(h.start, h.end - h.start);
}

int Failed(const CommandContext& c, const std::wstring& status) {
    c.err << "kinglet " << c.arguments.command << ": " << symbols::toUtf8(status) << "\n";
    return kExitFailed;
}

} // namespace

int CrackAddress(const CommandContext& c) {
    const auto address = ParseNumber(c.arguments.positional[0]);
    if (!address) {
        c.err << "kinglet crack: bad address '" << c.arguments.positional[0] << "'\n";
        return kExitUsage;
    }
    // The engine reads the settings where they live; here they are the
    // command line's symbol path and the setting's default, validation on.
    const std::wstring symbolPath = symbols::toWide(c.arguments.Value("symbols").value_or(""));
    const int32_t validatedSymbols = 1;
    const symbols::SourcePathMappings mappings;
    symbols::CrackAddressModel model({symbolPath, validatedSymbols, mappings});

    // One spelling that the dialog's two number rules read alike.
    wchar_t typed[16];
    std::swprintf(typed, 16, L"0x%x", *address);
    model.addressText = typed;
    symbols::DeviceModule device;
    if (!symbols::DeviceModuleAt(*address, device)) {
        return Failed(c, L"the link to the device was lost");
    }
    if (device.fileName.empty()) {
        return Failed(c, L"no module on the device holds " + symbols::toWide(Hex8(*address)));
    }
    if (model.Parse(symbols::DeviceModuleAt) != symbols::CrackAddressModel::ParseOutcome::Done) {
        return Failed(c, model.Status() + L" (" + device.fileName + L")");
    }
    model.Crack();
    if (model.locationText.empty()) {
        return Failed(c, model.Status());
    }
    Table table{{"Item", "Value"},
                {
                    {"Address", Hex8(*address)},
                    {"Module", symbols::toUtf8(device.fileName)},
                    {"Base", Hex8(device.base)},
                    {"Image", symbols::toUtf8(model.modulePath)},
                    {"Function", symbols::toUtf8(model.functionName)},
                    {"Location", symbols::toUtf8(model.locationText)},
                    {"Source", symbols::toUtf8(model.sourcePath)},
                }};
    if (model.hasHighlight) {
        table.rows.push_back({"Text", symbols::toUtf8(LineText(model))});
    } else if (!model.Status().empty()) {
        table.rows.push_back({"Status", symbols::toUtf8(model.Status())});
    }
    const auto format = ParseOutputFormat(c.arguments.Value("format").value_or("table"));
    c.out << RenderTable(table, format.value_or(OutputFormat::Table));
    return kExitOk;
}

int ModuleAt(const CommandContext& c) {
    const auto address = ParseNumber(c.arguments.positional[0]);
    if (!address) {
        c.err << "kinglet module-at: bad address '" << c.arguments.positional[0] << "'\n";
        return kExitUsage;
    }
    wire::ModuleInfoRecord record;
    if (!link::DevGetModuleInfo(*address, record.bytes())) {
        c.err << "kinglet module-at: no reply from the device\n";
        return kExitFailed;
    }
    const wire::ModuleInfoView info = record.view();
    if (info.BaseAddress() == 0 && info.FileName().empty()) {
        c.out << Hex8(*address) << ": no module\n";
    } else {
        c.out << Hex8(*address) << ": " << info.FileName().ToUtf8() << " at "
              << Hex8(info.BaseAddress()) << ", " << Hex8(info.ImageSize()) << " bytes\n";
    }
    const symbols::AddressSplit split = symbols::SplitAt64K(*address);
    c.out << "base " << Hex8(split.base) << ", offset " << Hex8(split.offset) << "\n";
    return kExitOk;
}

} // namespace kinglet::cli
