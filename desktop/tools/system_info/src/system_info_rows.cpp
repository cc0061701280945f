/*
 * Formats the fields of a device information record as name and value rows. One entry function
 * runs four group helpers, and their order is the order of the rows. Codes are looked up in
 * constant tables, while sizes and colour counts pass through small conversions. Nothing is kept
 * between calls, and the caller's list is extended without being cleared.
 */
#include "kinglet/tools/system_info_rows.h"

#include <array>
#include <utility>

namespace kinglet::tools {

namespace {

// The position in the array is the architecture code, so code 5 gives "ARM". An entry put in the
// middle would rename the codes after it.
constexpr std::array<std::string_view, 8> kArchitectureNames = {
    "Intel", "MIPS", "Alpha", "PPC", "SHX", "ARM", "IA64", "Alpha64"};

// The codes are too scattered to serve as an index, so each is stored beside its name. The search
// compares for equality, so the entries need no particular order.
constexpr std::pair<uint32_t, std::string_view> kProcessorTypes[] = {
    {103, "SHx SH3"},
    {104, "SHx SH4"},
    {386, "386"},
    {486, "486"},
    {586, "Pentium"},
    {601, "601"},
    {603, "603"},
    {604, "604"},
    {620, "620"},
    {686, "Pentium II"},
    {821, "Motorola 821"},
    {1824, "ARM 720"},
    {2080, "ARM 820"},
    {2336, "ARM 920"},
    {2577, "StrongARM"},
    {10003, "Hitachi SH3"},
    {10004, "Hitachi SH3E"},
    {10005, "Hitachi SH4"},
    {21064, "21064"},
    {70001, "ARM 7TDMI"},
};

std::string Megabytes(uint32_t bytes) {
    // The shift drops the part below a whole megabyte: 20 MB plus 12345 bytes shows as "20 MB",
    // and anything under 1 MB as "0 MB". The result is at most 4095, so it fits an int.
    return FormatValue("%d MB", static_cast<int>(bytes >> 20));
}

void AppendProcessorRows(const protocol::DeviceInfoView& info, NameValueRows& rows) {
    rows.push_back(
        {"Architecture", std::string(ArchitectureRowText(info.ProcessorArchitecture()))});
    rows.push_back({"CPU Type", std::string(ProcessorTypeName(info.ProcessorType()))});
    rows.push_back({"Processor Level", FormatValue("%u", info.ProcessorLevel())});
    rows.push_back({"Processor Revision", FormatValue("%u", info.ProcessorRevision())});
    rows.push_back(
        {"Allocation Granularity", FormatValue("%u KB", info.AllocationGranularity() / 1024)});
    rows.push_back({"Page Size", FormatValue("%u", info.PageSize())});
    // Addresses are padded to eight hexadecimal digits without a prefix, so 0x10000 becomes
    // "00010000".
    rows.push_back({"Min Application Address", FormatValue("%08X", info.MinAppAddress())});
    rows.push_back({"Max Application Address", FormatValue("%08X", info.MaxAppAddress())});
}

void AppendVersionRows(const protocol::DeviceInfoView& info, NameValueRows& rows) {
    // The minor version is padded to two digits, so 5 and 1 read "5.01".
    rows.push_back({"OS Version", FormatValue("%d.%02d", static_cast<int>(info.MajorVersion()),
                                              static_cast<int>(info.MinorVersion()))});
    rows.push_back({"Build Number", FormatValue("%u", info.BuildNumber())});
    rows.push_back({"Platform Id", FormatValue("%u", info.PlatformId())});
    // Shown as sent: the name is never a format.
    rows.push_back({"Platform Name", info.PlatformName().ToUtf8()});
}

void AppendScreenAndLocaleRows(const protocol::DeviceInfoView& info, NameValueRows& rows) {
    rows.push_back(
        {"Screen Resolution", FormatValue("%dx%d %d Bits", static_cast<int>(info.ScreenWidth()),
                                          static_cast<int>(info.ScreenHeight()),
                                          static_cast<int>(ColourBits(info.ColourCount())))});
    // Both identifiers are shown in hexadecimal without a prefix: 0x409 reads "409".
    rows.push_back({"Language ID", FormatValue("%x", info.LanguageId())});
    rows.push_back({"Locale ID", FormatValue("%x", info.LocaleId())});
}

void AppendMemoryRows(const protocol::DeviceInfoView& info, NameValueRows& rows) {
    rows.push_back({"Memory Usage", FormatValue("%d%%", static_cast<int>(info.MemoryLoad()))});
    rows.push_back({"Free Physical Memory", Megabytes(info.AvailablePhysical())});
    rows.push_back({"Total Physical Memory", Megabytes(info.TotalPhysical())});
    rows.push_back({"Free Virtual Memory", Megabytes(info.AvailableVirtual())});
    rows.push_back({"Total Virtual Memory", Megabytes(info.TotalVirtual())});
    // The total alone decides. A total of 0 drops both rows, whatever the free amount says.
    if (info.TotalPageFile() != 0) {
        rows.push_back({"Free Page File", Megabytes(info.AvailablePageFile())});
        rows.push_back({"Total Page File", Megabytes(info.TotalPageFile())});
    }
}

} // namespace

std::string_view ArchitectureRowText(uint16_t architecture) {
    // The code comes from the device and can be as high as 65535, so it is checked against the
    // table's size before it is used as an index.
    return architecture < kArchitectureNames.size() ? kArchitectureNames[architecture] : "Unknown";
}

std::string_view ProcessorTypeName(uint32_t processorType) {
    for (const auto& [type, name] : kProcessorTypes) {
        if (type == processorType) {
            return name;
        }
    }
    return "Unknown";
}

uint32_t ColourBits(uint32_t colourCount) {
    uint32_t bits = 0;
    // The 1 is 64 bits wide because a count of 0xFFFFFFFF needs bits to reach 32, and shifting a
    // 32-bit value that far is undefined. For 257 colours, 2 to the power 8 is 256 and still too
    // small, so the result is 9.
    while ((uint64_t{1} << bits) < colourCount) {
        ++bits;
    }
    return bits;
}

void AppendDeviceInfoRows(const protocol::DeviceInfoView& info, NameValueRows& rows) {
    AppendProcessorRows(info, rows);
    AppendVersionRows(info, rows);
    AppendScreenAndLocaleRows(info, rows);
    AppendMemoryRows(info, rows);
}

} // namespace kinglet::tools
