#pragma once
// The network configuration the IP helper library reports: the profile's
// adapters and network parameters ("network.json"), laid out as the
// platform's adapter records (640 bytes each, chained), network parameters
// (584 bytes) and adapter addresses.

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace kinglet::emulator {

namespace ipsize {
inline constexpr uint32_t kAdapterInfo = 640;
inline constexpr uint32_t kNetworkParams = 584;
inline constexpr uint32_t kAdapterAddresses = 72;
} // namespace ipsize

struct NetworkAdapter {
    std::string name; // "{DE4B2F30-...}" or a driver name such as "SMSC1001"
    std::string description;
    std::vector<uint8_t> hardwareAddress;
    uint32_t index = 1;
    uint32_t type = 6; // Ethernet
    bool dhcpEnabled = false;
    std::string ipAddress, subnetMask, gateway, dhcpServer, primaryWins, secondaryWins;
    uint32_t leaseObtained = 0; // seconds since 1970
    uint32_t leaseExpires = 0;
};

struct NetworkParameters {
    std::string hostName, domainName;
    std::vector<std::string> dnsServers;
    uint32_t nodeType = 1;
    std::string scopeId;
    bool routing = false, proxy = false, dns = false;
};

class IpHelperData {
public:
    // Reads network.json; no file means no adapters and no parameters.
    // Throws ServiceDataError for a malformed file.
    void load(const std::filesystem::path& profileFolder);
    void set(std::vector<NetworkAdapter> adapters, std::optional<NetworkParameters> parameters);

    // Each fills a buffer of *size bytes: 0 on success, 111 with the size it
    // needs in *size when the buffer is missing or small, 232 with nothing to
    // report. Links in the records hold the address of what they point to as
    // the caller's buffer places it (the low 32 bits of that address).
    uint32_t adaptersInfo(void* buffer, uint32_t* size) const;
    uint32_t networkParams(void* buffer, uint32_t* size) const;
    uint32_t adaptersAddresses(void* buffer, uint32_t* size) const;

private:
    mutable std::mutex m_mutex;
    std::vector<NetworkAdapter> m_adapters;
    std::optional<NetworkParameters> m_parameters;
};

} // namespace kinglet::emulator
