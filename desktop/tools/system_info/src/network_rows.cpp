/*
 * Turns the two raw blocks of the network reply into rows added to the caller's list. Adapter
 * records are read at fixed steps through their block, each giving one group of rows, while the
 * parameters block gives a single group after a length check. Device texts are converted to UTF-8
 * on the way. The functions only append, so the caller's order of calls decides the order of the
 * groups.
 */
#include "kinglet/tools/network_rows.h"

#include "kinglet/protocol/network_records.h"
#include "kinglet/protocol/text.h"

#include <algorithm>
#include <ctime>

namespace kinglet::tools {

namespace {

namespace wire = kinglet::protocol;

// The device's 8-bit text (its ANSI code page) as UTF-8.
std::string DeviceText(std::span<const std::byte> field) {
    // The bytes are decoded as code page 1252 before they become UTF-8, so 0x80 turns into the
    // euro sign.
    return wire::Utf16ToUtf8(wire::Cp1252ToUtf16(wire::NarrowTextOf(field)));
}

std::string YesNo(uint32_t value) {
    return value != 0 ? "YES" : "NO";
}

// Two upper-case digits a byte, one blank between bytes; never more bytes
// than the field holds, whatever the length says.
std::string HardwareAddressText(const wire::AdapterInfoView& adapter) {
    const auto bytes = adapter.HardwareAddress();
    const std::size_t count = std::min<std::size_t>(adapter.HardwareAddressLength(), bytes.size());
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        // The blank goes in front of each byte but the first, so the text never ends in one.
        // std::byte does not convert to a number by itself, hence the cast for %X.
        text += FormatValue(i == 0 ? "%02X" : " %02X", static_cast<unsigned>(bytes[i]));
    }
    return text;
}

void AppendOneAdapter(const wire::AdapterInfoView& adapter, NameValueRows& rows) {
    rows.push_back({"IP Address", DeviceText(adapter.IpAddress())});
    rows.push_back({"Subnet Mask", DeviceText(adapter.IpMask())});
    // An empty gateway drops its row altogether, unlike the other texts here, which keep their row
    // with an empty value.
    if (!wire::NarrowTextOf(adapter.Gateway()).empty()) {
        rows.push_back({"Default Gateway", DeviceText(adapter.Gateway())});
    }
    rows.push_back({"Adapter Name", DeviceText(adapter.AdapterName())});
    rows.push_back({"Adapter Description", DeviceText(adapter.Description())});
    rows.push_back({"Adapter Index", FormatValue("%u", adapter.Index())});
    rows.push_back({"Adapter Address", HardwareAddressText(adapter)});
    rows.push_back({"DHCP Enabled", YesNo(adapter.DhcpEnabled())});
    rows.push_back({"DHCP Server", DeviceText(adapter.DhcpServer())});
    rows.push_back({"Primary WinsServer", DeviceText(adapter.PrimaryWins())});
    rows.push_back({"Secondary WinsServer", DeviceText(adapter.SecondaryWins())});
    rows.push_back({"Lease obtained on", LeaseTimeText(adapter.LeaseObtained())});
    rows.push_back({"Lease expires on", LeaseTimeText(adapter.LeaseExpires())});
}

} // namespace

void AppendAdapterRows(std::span<const std::byte> adapters, NameValueRows& rows) {
    constexpr std::size_t kRecord = wire::AdapterInfoLayout::kSize;
    // The whole record must fit before a view is made on it, so an empty block or a cut-off tail
    // gives no rows, even when the previous record's link is not zero.
    for (std::size_t at = 0; at + kRecord <= adapters.size(); at += kRecord) {
        const wire::AdapterInfoView adapter(adapters.data() + at);
        AppendOneAdapter(adapter, rows);
        // The link is tested after the rows are added, so the last record of the chain is listed
        // too.
        if (adapter.Next() == 0) {
            break;
        }
    }
}

void AppendNetworkParameterRows(std::span<const std::byte> parameters, NameValueRows& rows) {
    const auto params = wire::ViewOf<wire::NetworkParamsView>(parameters);
    if (!params) {
        return;
    }
    rows.push_back({"Host Name", DeviceText(params->HostName())});
    rows.push_back({"Domain Name", DeviceText(params->DomainName())});
    if (!wire::NarrowTextOf(params->DnsServer()).empty()) {
        rows.push_back({"DNS Servers", DeviceText(params->DnsServer())});
    }
    rows.push_back({"NODETYPE", FormatValue("%u", params->NodeType())});
    rows.push_back({"Routing Enabled", YesNo(params->EnableRouting())});
    rows.push_back({"Proxy Enabled", YesNo(params->EnableProxy())});
}

std::string LeaseTimeText(uint32_t secondsSince1970) {
    // The value is unsigned, so with a 64-bit time_t, times after January 2038 stay positive.
    const std::time_t seconds = secondsSince1970;
    std::tm local{};
    // Uses the process's time zone and fills a local structure instead of a shared one. A time
    // that cannot be converted gives an empty text.
    if (localtime_r(&seconds, &local) == nullptr) {
        return {};
    }
    // tm_year counts from 1900 and tm_mon from 0, so May 2026 arrives as 126 and 4. The input has
    // whole seconds only, so the milliseconds are a fixed 0.
    return FormatValue(
        "%lu/%lu/%lu, %lu:%lu:%lu.%lu", static_cast<unsigned long>(local.tm_year + 1900),
        static_cast<unsigned long>(local.tm_mon + 1), static_cast<unsigned long>(local.tm_mday),
        static_cast<unsigned long>(local.tm_hour), static_cast<unsigned long>(local.tm_min),
        static_cast<unsigned long>(local.tm_sec), 0ul);
}

} // namespace kinglet::tools
