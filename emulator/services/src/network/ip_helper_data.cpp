/*
 * Keeps a set of network settings and writes them into caller-supplied buffers as fixed-offset
 * records joined by 32-bit links. load() builds adapters and parameters from network.json and
 * passes them to set(), which swaps them in under the mutex that the three queries also take. A
 * query called with no buffer or one too small reports the size it needs, so a caller can ask,
 * allocate and ask again. Each query zeroes the needed bytes before filling them, and the put
 * helpers rely on that for text terminators and unused fields.
 */
#include "kinglet/emulator/services/network/ip_helper_data.h"

#include "kinglet/emulator/services/json_values.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace kinglet::emulator {
namespace {

void putWord(uint8_t* at, uint32_t value) {
    std::memcpy(at, &value, 4);
}

// Copies at most room - 1 bytes and writes no terminator; the zeroed buffer supplies it. With room
// 16, a 20-character text is cut to 15 and byte 15 stays zero.
void putText(uint8_t* at, size_t room, const std::string& text) {
    std::memcpy(at, text.data(), std::min(text.size(), room - 1));
}

// Keeps only the low 32 bits of the pointer, so a link leads back to its target only when the
// buffer lies in the low 4 GB.
uint32_t linkTo(const uint8_t* target) {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(target));
}

// An address-list entry: link, address text[16], mask text[16], context.
void putAddressEntry(uint8_t* at, const std::string& address, const std::string& mask) {
    // The link at offset 0 is left to the caller and the context at 36 stays zero. An entry takes
    // 4 + 16 + 16 + 4 = 40 bytes, the spacing the queries use.
    putText(at + 4, 16, address);
    putText(at + 20, 16, mask);
}

std::vector<uint8_t> parseHardwareAddress(const std::string& text) {
    std::vector<uint8_t> bytes;
    size_t pos = 0;
    while (pos < text.size()) {
        unsigned byte = 0;
        int used = 0;
        // %n stores the characters consumed but does not count in the result, so success is 1.
        // Because pos advances by used, "00-1A" and "001A" both give the bytes 00 and 1A.
        if (std::sscanf(text.c_str() + pos, "%2x%n", &byte, &used) != 1) {
            throw ServiceDataError("bad hardware address " + text);
        }
        bytes.push_back(static_cast<uint8_t>(byte));
        pos += used;
        if (pos < text.size() && (text[pos] == '-' || text[pos] == ':'))
            ++pos;
    }
    // The records reserve 8 bytes for the address, 404 to 411 in adaptersInfo() and 48 to 55 in
    // adaptersAddresses(); a longer one would overwrite the next field.
    if (bytes.size() > 8)
        throw ServiceDataError("hardware address longer than 8 bytes: " + text);
    return bytes;
}

} // namespace

// Fills locals and calls set() last, so an error thrown while reading leaves the earlier data in
// place. A null document stores no adapters and no parameters, which the queries answer with 232.
void IpHelperData::load(const std::filesystem::path& profileFolder) {
    auto json = readJsonFile((profileFolder / "network.json").string());
    std::vector<NetworkAdapter> adapters;
    std::optional<NetworkParameters> parameters;
    if (!json.is_null()) {
        try {
            for (const auto& item : json.value("adapters", nlohmann::json::array())) {
                NetworkAdapter a;
                a.name = jsonText(item, "name");
                a.description = jsonText(item, "description");
                a.hardwareAddress = parseHardwareAddress(jsonText(item, "hardwareAddress"));
                // adapters.size() counts the entries already read, so by default the first adapter
                // gets index 1 and the second 2.
                a.index = jsonWord(item, "index", static_cast<uint32_t>(adapters.size() + 1));
                a.type = jsonWord(item, "type", 6);
                a.dhcpEnabled = jsonWord(item, "dhcp") != 0;
                a.ipAddress = jsonText(item, "ipAddress", "0.0.0.0");
                a.subnetMask = jsonText(item, "subnetMask", "0.0.0.0");
                a.gateway = jsonText(item, "gateway");
                a.dhcpServer = jsonText(item, "dhcpServer");
                a.primaryWins = jsonText(item, "primaryWins");
                a.secondaryWins = jsonText(item, "secondaryWins");
                a.leaseObtained = jsonWord(item, "leaseObtained");
                a.leaseExpires = jsonWord(item, "leaseExpires");
                adapters.push_back(std::move(a));
            }
            if (auto p = json.find("parameters"); p != json.end()) {
                NetworkParameters n;
                n.hostName = jsonText(*p, "hostName");
                n.domainName = jsonText(*p, "domainName");
                for (const auto& server : p->value("dnsServers", nlohmann::json::array())) {
                    n.dnsServers.push_back(server.get<std::string>());
                }
                n.nodeType = jsonWord(*p, "nodeType", 1);
                n.scopeId = jsonText(*p, "scopeId");
                n.routing = jsonWord(*p, "routing") != 0;
                n.proxy = jsonWord(*p, "proxy") != 0;
                n.dns = jsonWord(*p, "dns") != 0;
                parameters = std::move(n);
            }
        } catch (const nlohmann::json::exception& error) {
            throw ServiceDataError("network.json: " + std::string(error.what()));
        }
    }
    set(std::move(adapters), std::move(parameters));
}

void IpHelperData::set(std::vector<NetworkAdapter> adapters,
                       std::optional<NetworkParameters> parameters) {
    std::lock_guard lock(m_mutex);
    m_adapters = std::move(adapters);
    m_parameters = std::move(parameters);
}

// Returns 0 once the records are filled, 87 for a null size, 232 when there are no adapters and
// 111 when the buffer is null or too small. Both 0 and 111 set *size to the bytes needed.
uint32_t IpHelperData::adaptersInfo(void* buffer, uint32_t* size) const {
    std::lock_guard lock(m_mutex);
    if (!size)
        return 87;
    if (m_adapters.empty())
        return 232;
    uint32_t needed = static_cast<uint32_t>(m_adapters.size()) * ipsize::kAdapterInfo;
    if (!buffer || *size < needed) {
        *size = needed;
        return 111;
    }
    auto* base = static_cast<uint8_t*>(buffer);
    std::memset(base, 0, needed);
    for (size_t i = 0; i < m_adapters.size(); ++i) {
        const auto& a = m_adapters[i];
        uint8_t* r = base + i * ipsize::kAdapterInfo;
        // The last record gets no link; the zero left by the memset ends the list.
        if (i + 1 < m_adapters.size())
            putWord(r, linkTo(r + ipsize::kAdapterInfo));
        putWord(r + 4, a.index);
        putText(r + 8, 260, a.name);
        putText(r + 268, 132, a.description);
        putWord(r + 400, static_cast<uint32_t>(a.hardwareAddress.size()));
        std::copy(a.hardwareAddress.begin(), a.hardwareAddress.end(), r + 404);
        putWord(r + 412, a.index);
        putWord(r + 416, a.type);
        putWord(r + 420, a.dhcpEnabled ? 1 : 0);
        putWord(r + 424, linkTo(r + 428)); // the current address is the first of the list
        putAddressEntry(r + 428, a.ipAddress, a.subnetMask);
        // An address that is not set gets an empty mask as well, so its whole entry stays zero.
        putAddressEntry(r + 468, a.gateway, a.gateway.empty() ? "" : "255.255.255.255");
        putAddressEntry(r + 508, a.dhcpServer, a.dhcpServer.empty() ? "" : "255.255.255.255");
        putWord(r + 548, a.primaryWins.empty() ? 0 : 1);
        putAddressEntry(r + 552, a.primaryWins, a.primaryWins.empty() ? "" : "255.255.255.255");
        putAddressEntry(r + 592, a.secondaryWins, a.secondaryWins.empty() ? "" : "255.255.255.255");
        putWord(r + 632, a.leaseObtained);
        // This word ends at byte 640, so kAdapterInfo must be at least that or neighbouring
        // records would overlap.
        putWord(r + 636, a.leaseExpires);
    }
    *size = needed;
    return 0;
}

// Follows the size protocol of adaptersInfo(), but 232 here means that no parameters were loaded;
// an empty DNS list still succeeds.
uint32_t IpHelperData::networkParams(void* buffer, uint32_t* size) const {
    std::lock_guard lock(m_mutex);
    if (!size)
        return 87;
    if (!m_parameters)
        return 232;
    const auto& p = *m_parameters;
    // The first DNS server is in the block; further ones follow it as entries.
    uint32_t extra =
        p.dnsServers.size() > 1 ? static_cast<uint32_t>(p.dnsServers.size() - 1) * 40 : 0;
    uint32_t needed = ipsize::kNetworkParams + extra;
    if (!buffer || *size < needed) {
        *size = needed;
        return 111;
    }
    auto* r = static_cast<uint8_t*>(buffer);
    std::memset(r, 0, needed);
    putText(r, 132, p.hostName);
    putText(r + 132, 132, p.domainName);
    putWord(r + 264, p.dnsServers.empty() ? 0 : linkTo(r + 268));
    for (size_t i = 0; i < p.dnsServers.size(); ++i) {
        // Entry 0 sits at 268, entry 1 at kNetworkParams and entry 2 at kNetworkParams + 40. The
        // link below can therefore use i * 40 for the entry with index i + 1.
        uint8_t* entry = i == 0 ? r + 268 : r + ipsize::kNetworkParams + (i - 1) * 40;
        putAddressEntry(entry, p.dnsServers[i], "");
        if (i + 1 < p.dnsServers.size())
            putWord(entry, linkTo(r + ipsize::kNetworkParams + i * 40));
    }
    putWord(r + 308, p.nodeType);
    putText(r + 312, 260, p.scopeId);
    putWord(r + 572, p.routing ? 1 : 0);
    putWord(r + 576, p.proxy ? 1 : 0);
    putWord(r + 580, p.dns ? 1 : 0);
    *size = needed;
    return 0;
}

uint32_t IpHelperData::adaptersAddresses(void* buffer, uint32_t* size) const {
    // A short record per adapter: length, index, link to the next, link to the
    // adapter name, then the name (char[32]) and the hardware address.
    std::lock_guard lock(m_mutex);
    if (!size)
        return 87;
    if (m_adapters.empty())
        return 232;
    uint32_t needed = static_cast<uint32_t>(m_adapters.size()) * ipsize::kAdapterAddresses;
    if (!buffer || *size < needed) {
        *size = needed;
        return 111;
    }
    auto* base = static_cast<uint8_t*>(buffer);
    std::memset(base, 0, needed);
    for (size_t i = 0; i < m_adapters.size(); ++i) {
        uint8_t* r = base + i * ipsize::kAdapterAddresses;
        putWord(r, ipsize::kAdapterAddresses);
        putWord(r + 4, m_adapters[i].index);
        if (i + 1 < m_adapters.size())
            putWord(r + 8, linkTo(r + ipsize::kAdapterAddresses));
        putWord(r + 12, linkTo(r + 16));
        putText(r + 16, 32, m_adapters[i].name);
        std::copy(m_adapters[i].hardwareAddress.begin(), m_adapters[i].hardwareAddress.end(),
                  r + 48);
        // The address length follows its 8 bytes, at offset 56, so a record needs at least 60
        // bytes.
        putWord(r + 56, static_cast<uint32_t>(m_adapters[i].hardwareAddress.size()));
    }
    *size = needed;
    return 0;
}

} // namespace kinglet::emulator
