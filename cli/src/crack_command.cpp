/*
 * Resolves an address in stages: the device tells which module holds it, then the symbol model
 * finds the image and the source line, and the model's texts become a table. Parse has to report
 * Done before Crack is called, and each stage that fails ends the command with its own message.
 * ModuleAt stops at the device's reply and needs no symbols.
 */
#include "crack_command.h"

#include "command_support.h"
#include "kinglet/link/requests.h"
#include "kinglet/protocol/protocol.h"
#include "kinglet/symbols/crack_address_model.h"
#include "kinglet/symbols/device_queries.h"
#include "kinglet/symbols/find_module_model.h"
#include "table_output.h"

namespace kinglet::cli {

namespace {

namespace wire = kinglet::protocol;

// The text of the line the address resolved to.
std::string LineText(const symbols::CrackAddressModel& model) {
    // The highlight runs from `start` up to but not including `end`: 10 and 14 give four units. It
    // is cut out before the conversion because the offsets count UTF-16 units, not UTF-8 bytes.
    const auto& h = model.highlight;
    return wire::Utf16ToUtf8(
        std::u16string_view(model.sourceText).substr(h.start, h.end - h.start));
}

int Failed(const CommandContext& c, const std::string& status) {
    c.err << "kinglet " << c.arguments.command << ": " << status << "\n";
    return kExitFailed;
}

} // namespace

int CrackAddress(const CommandContext& c) {
    uint32_t address = 0;
    if (!NumberArgument(c, 0, "address", address)) {
        return kExitUsage;
    }
    // The engine reads the settings where they live; here they are the
    // command line's symbol path and the setting's default, validation on.
    const std::string symbolPath = c.arguments.Value("symbols").value_or("");
    // The settings are named locals declared ahead of the model, so they are still alive whenever
    // it reads them.
    const int32_t validatedSymbols = 1;
    const symbols::SourcePathMappings mappings;
    symbols::CrackAddressModel model({symbolPath, validatedSymbols, mappings});

    // One spelling that the dialog's two number rules read alike.
    model.addressText = wire::Utf8ToUtf16(Hex8(address));
    symbols::DeviceModule device;
    // Asking here, ahead of Parse, gives two cases messages of their own: false is a lost link,
    // while an empty file name is a reply that no module holds the address.
    if (!symbols::DeviceModuleAt(address, device)) {
        return Failed(c, "the link to the device was lost");
    }
    if (device.fileName.empty()) {
        return Failed(c, "no module on the device holds " + Hex8(address));
    }
    if (model.Parse(symbols::DeviceModuleAt) != symbols::CrackAddressModel::ParseOutcome::Done) {
        return Failed(c, model.Status() + " (" + device.fileName + ")");
    }
    model.Crack();
    // Crack's outcome is read from the model: without a location there is nothing to tabulate, and
    // the status is printed instead.
    if (model.locationText.empty()) {
        return Failed(c, model.Status());
    }
    Table table{{"Item", "Value"},
                {
                    {"Address", Hex8(address)},
                    {"Module", device.fileName},
                    {"Base", Hex8(device.base)},
                    {"Image", model.modulePath},
                    {"Function", model.functionName},
                    {"Location", model.locationText},
                    {"Source", model.sourcePath},
                }};
    // A location without a highlighted line still counts as success; the status then takes the
    // place of the text.
    if (model.hasHighlight) {
        table.rows.push_back({"Text", LineText(model)});
    } else if (!model.Status().empty()) {
        table.rows.push_back({"Status", model.Status()});
    }
    const auto format = ParseOutputFormat(c.arguments.Value("format").value_or("table"));
    c.out << RenderTable(table, format.value_or(OutputFormat::Table));
    return kExitOk;
}

int ModuleAt(const CommandContext& c) {
    uint32_t address = 0;
    if (!NumberArgument(c, 0, "address", address)) {
        return kExitUsage;
    }
    wire::ModuleInfoRecord record;
    if (!link::DevGetModuleInfo(address, record.bytes())) {
        c.err << "kinglet module-at: no reply from the device\n";
        return kExitFailed;
    }
    const wire::ModuleInfoView info = record.view();
    // No module is a valid answer, so the exit status stays kExitOk.
    if (info.BaseAddress() == 0 && info.FileName().empty()) {
        c.out << Hex8(address) << ": no module\n";
    } else {
        c.out << Hex8(address) << ": " << info.FileName().ToUtf8() << " at "
              << Hex8(info.BaseAddress()) << ", " << Hex8(info.ImageSize()) << " bytes\n";
    }
    // The split needs only the address, so it is printed with or without a module: 0x00012345
    // gives base 0x00010000 and offset 0x00002345.
    const symbols::AddressSplit split = symbols::SplitAt64K(address);
    c.out << "base " << Hex8(split.base) << ", offset " << Hex8(split.offset) << "\n";
    return kExitOk;
}

} // namespace kinglet::cli
