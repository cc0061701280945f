/*
 * Turns the board variables block into label and text pairs for display. ReadBoardVariableRows
 * fetches the block over the link, views the record at its start and hands it to
 * BoardVariableRows, which formats each field through the small helpers above it. A failed read
 * and a block that gives no view both end in an empty list, so a caller cannot tell them apart.
 */
#include "kinglet/tools/board_variable_rows.h"

#include "kinglet/link/requests.h"
#include "kinglet/protocol/text.h"

namespace kinglet::tools {

namespace {

namespace wire = kinglet::protocol;

std::string YesNo(uint32_t value) {
    return value != 0 ? "Yes" : "No";
}
// The cast makes the value signed: 0xFFFFFFFF shows as "-1".
std::string Decimal(uint32_t value) {
    return FormatValue("%d", static_cast<int>(value));
}
// Pads to eight digits, so 17 shows as "0x00000011".
std::string Hex8(uint32_t value) {
    return FormatValue("0x%08X", value);
}

std::string Version(uint16_t major, uint16_t minor) {
    return FormatValue("%d.%d", major, minor);
}

std::string DottedQuad(std::span<const std::byte> bytes) {
    return FormatValue("%d.%d.%d.%d", static_cast<int>(bytes[0]), static_cast<int>(bytes[1]),
                       static_cast<int>(bytes[2]), static_cast<int>(bytes[3]));
}

// "date, time": the stamp's first part, then its second.
std::string Stamp(const wire::WireText& first, const wire::WireText& second) {
    return first.ToUtf8() + ", " + second.ToUtf8();
}

} // namespace

// Callers and tests find rows by position, for example 13 for the serial number, so a row inserted
// in the middle shifts the ones after it.
NameValueRows BoardVariableRows(const protocol::BoardVariablesView& v) {
    return {
        {"Signature", FormatValue("0x%X", v.Signature())},
        {"Loader Version", Version(v.LoaderVersionMajor(), v.LoaderVersionMinor())},
        {"Kernel Version", Version(v.KernelVersionMajor(), v.KernelVersionMinor())},
        {"IP Address", DottedQuad(v.IpAddress())},
        {"Subnet Mask", DottedQuad(v.SubnetMask())},
        {"Use DHCP", YesNo(v.UseDhcp())},
        {"SPP", Decimal(v.Spp())},
        {"Auto Count", Decimal(v.AutoCount())},
        {"Loader CRC", Hex8(v.LoaderChecksum())},
        {"Kernel CRC", Hex8(v.KernelChecksum())},
        {"Auto Launch", YesNo(v.AutoLaunch())},
        {"Transport", Decimal(v.Transport())},
        {"Lauguage", Decimal(v.Language())},
        {"Serial Number", wire::Utf16ToUtf8(wire::Cp1252ToUtf16(wire::SerialNumberOf(v)))},
        {"Loader Build Date/Time", Stamp(v.LoaderBuildDate(), v.LoaderBuildTime())},
        {"Kernel Build Date/Time", Stamp(v.KernelBuildDate(), v.KernelBuildTime())},
        {"Device Name", v.DeviceName().ToUtf8()},
        {"Page Counter", Decimal(v.PageCounter())},
        {"Quillon Options", Hex8(v.Options())},
        {"Debug Flag", Decimal(v.DebugFlag())},
        {"CRC", Hex8(v.Checksum())},
    };
}

NameValueRows ReadBoardVariableRows() {
    const auto block = link::DevReadPhysical(kBoardBlockPhysicalAddress, kBoardBlockReadSize);
    if (!block) {
        return {};
    }
    const auto variables = wire::ViewOf<wire::BoardVariablesView>(*block);
    return variables ? BoardVariableRows(*variables) : NameValueRows{};
}

} // namespace kinglet::tools
