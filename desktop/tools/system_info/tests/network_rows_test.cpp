// The network rows: adapters taken by position while linked, the entry held
// in each record, hardware address and lease texts, the parameters block.
#include "kinglet/protocol/network_records.h"
#include "kinglet/tools/network_rows.h"

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <gtest/gtest.h>
#include <vector>

namespace kinglet::tools {
namespace {

namespace wire = kinglet::protocol;

// Templated on record and field so that adapter and parameter records share it. strlen leaves out
// the terminating zero, so Set receives the characters only.
template <class Ref, class Field> void PutText(Ref ref, Field field, const char* text) {
    ref.Set(field, std::as_bytes(std::span(text, std::strlen(text))));
}

// A block of adapter records; `linked` says which records carry a link.
std::vector<std::byte> Adapters(std::initializer_list<bool> linked) {
    // The vector starts as zero bytes, so a field that a test does not set reads as empty text or
    // 0. The tests rely on this for the missing gateway and the empty DHCP server.
    std::vector<std::byte> block(linked.size() * wire::AdapterInfoLayout::kSize);
    std::size_t i = 0;
    for (const bool link : linked) {
        wire::AdapterInfoRef a(block.data() + i * wire::AdapterInfoLayout::kSize);
        // For the walk it only matters whether the link is zero; the address in it is never
        // followed.
        a.SetNext(link ? 0x2A0010 + 640 * static_cast<uint32_t>(i + 1) : 0);
        PutText(a, wire::AdapterInfoLayout::AdapterName, ("ETH" + std::to_string(i)).c_str());
        // Indexes start at 2, which is where "2" in the one-adapter test comes from.
        a.SetIndex(static_cast<uint32_t>(i + 2));
        ++i;
    }
    return block;
}

// Collects the values of the rows with this name in list order, so a missing row gives an empty
// vector and a repeated one shows up as an extra value.
std::vector<std::string> Values(const NameValueRows& rows, std::string_view name) {
    std::vector<std::string> values;
    for (const auto& row : rows) {
        if (row.name == name) {
            values.push_back(row.value);
        }
    }
    return values;
}

// Lease times are formatted in local time, so the fixture sets the zone to UTC for each test and
// puts the old one back afterwards. Without it the expected texts would depend on the machine.
class NetworkRows : public ::testing::Test {
protected:
    void SetUp() override {
        const char* tz = std::getenv("TZ");
        // The value is copied because setenv may invalidate the pointer from getenv. An empty
        // optional remembers that the variable was not set at all.
        m_savedTz = tz ? std::optional<std::string>(tz) : std::nullopt;
        setenv("TZ", "UTC", 1);
        // localtime_r is not required to read TZ again by itself, so the change is applied here.
        tzset();
    }
    void TearDown() override {
        if (m_savedTz) {
            setenv("TZ", m_savedTz->c_str(), 1);
        } else {
            // A variable that did not exist before is removed again instead of being left at UTC.
            unsetenv("TZ");
        }
        tzset();
    }
    std::optional<std::string> m_savedTz;
};

TEST_F(NetworkRows, OneAdapterGivesItsRowsInTheDialogsOrder) {
    auto block = Adapters({false});
    wire::AdapterInfoRef a(block.data());
    // Replaces the "ETH0" that the helper wrote.
    PutText(a, wire::AdapterInfoLayout::AdapterName, "SMSC91C1");
    PutText(a, wire::AdapterInfoLayout::Description, "SMSC 91C111 Ethernet Driver");
    PutText(a, wire::AdapterInfoLayout::IpAddress, "192.168.0.40");
    PutText(a, wire::AdapterInfoLayout::IpMask, "255.255.255.0");
    PutText(a, wire::AdapterInfoLayout::Gateway, "192.168.0.1");
    PutText(a, wire::AdapterInfoLayout::PrimaryWins, "192.168.0.3");
    const unsigned char mac[] = {0x00, 0x0E, 0x4B, 0x17, 0x2A, 0x91};
    a.SetHardwareAddress(std::as_bytes(std::span(mac)));
    a.SetHardwareAddressLength(6);
    a.SetDhcpEnabled(1);
    a.SetLeaseObtained(1777882500); // 2026-05-04 08:15:00 UTC
    // Zero gets no special treatment: it is formatted as the start of 1970, not left blank.
    a.SetLeaseExpires(0);

    NameValueRows rows;
    AppendAdapterRows(block, rows);
    const NameValueRows expected = {
        {"IP Address", "192.168.0.40"},
        {"Subnet Mask", "255.255.255.0"},
        {"Default Gateway", "192.168.0.1"},
        {"Adapter Name", "SMSC91C1"},
        {"Adapter Description", "SMSC 91C111 Ethernet Driver"},
        {"Adapter Index", "2"},
        {"Adapter Address", "00 0E 4B 17 2A 91"},
        {"DHCP Enabled", "YES"},
        {"DHCP Server", ""},
        {"Primary WinsServer", "192.168.0.3"},
        {"Secondary WinsServer", ""},
        {"Lease obtained on", "2026/5/4, 8:15:0.0"},
        {"Lease expires on", "1970/1/1, 0:0:0.0"},
    };
    // Comparing the whole list checks names, values and order together, including the rows whose
    // value is empty.
    EXPECT_EQ(rows, expected);
}

TEST_F(NetworkRows, AdaptersAreWalkedByPositionWhileLinkedAndInsideTheBlock) {
    const struct {
        std::vector<std::byte> block;
        std::vector<std::string> names;
    } cases[] = {
        {Adapters({true, true, false}), {"ETH0", "ETH1", "ETH2"}},
        {Adapters({true, false, true}), {"ETH0", "ETH1"}}, // the second ends the chain
        {Adapters({false, true}), {"ETH0"}},
        {{}, {}},
    };
    for (const auto& c : cases) {
        NameValueRows rows;
        AppendAdapterRows(c.block, rows);
        EXPECT_EQ(Values(rows, "Adapter Name"), c.names);
        EXPECT_EQ(Values(rows, "Default Gateway").size(), 0u); // no gateway text
    }
    // A link that points past the block: the partial record is not read.
    auto cut = Adapters({true, true});
    // One byte less than two records: the first still links on, but the second no longer fits
    // whole.
    cut.resize(cut.size() - 1);
    NameValueRows rows;
    AppendAdapterRows(cut, rows);
    EXPECT_EQ(Values(rows, "Adapter Name"), std::vector<std::string>{"ETH0"});
}

TEST_F(NetworkRows, HardwareAddressNeverReadsPastItsField) {
    auto block = Adapters({false});
    wire::AdapterInfoRef a(block.data());
    const unsigned char mac[] = {1, 2, 3, 4, 5, 6, 7, 8};
    a.SetHardwareAddress(std::as_bytes(std::span(mac)));
    // The largest index shows that the number is printed as unsigned; a signed format would give
    // -1.
    a.SetIndex(0xFFFFFFFF);
    // The lengths cover none, one byte, exactly the field's 8 bytes, and 400, which has to stop at
    // 8. The same block serves each case with only the length changed.
    for (const auto& [length, text] : {std::pair<uint32_t, std::string>{0, ""},
                                       {1, "01"},
                                       {8, "01 02 03 04 05 06 07 08"},
                                       {400, "01 02 03 04 05 06 07 08"}}) {
        a.SetHardwareAddressLength(length);
        NameValueRows rows;
        AppendAdapterRows(block, rows);
        EXPECT_EQ(Values(rows, "Adapter Address"), std::vector<std::string>{text}) << length;
        EXPECT_EQ(Values(rows, "Adapter Index"), std::vector<std::string>{"4294967295"});
    }
}

TEST_F(NetworkRows, ParametersGiveTheirRowsAndTheDnsRowOnlyWithAServer) {
    wire::NetworkParamsRecord params;
    auto p = params.ref();
    PutText(p, wire::NetworkParamsLayout::HostName, "Quillon");
    PutText(p, wire::NetworkParamsLayout::DomainName, "field.norvane.example");
    p.SetNodeType(8);
    p.SetEnableProxy(1);
    NameValueRows rows;
    // No DNS server has been set yet, so its row is absent from the expected list, while routing,
    // also unset, still gives "NO".
    AppendNetworkParameterRows(params.bytes(), rows);
    EXPECT_EQ(rows, (NameValueRows{{"Host Name", "Quillon"},
                                   {"Domain Name", "field.norvane.example"},
                                   {"NODETYPE", "8"},
                                   {"Routing Enabled", "NO"},
                                   {"Proxy Enabled", "YES"}}));

    PutText(p, wire::NetworkParamsLayout::DnsServer, "192.168.0.2");
    // The function appends, so the earlier rows have to be cleared or they would mix with the new
    // ones.
    rows.clear();
    AppendNetworkParameterRows(params.bytes(), rows);
    EXPECT_EQ(Values(rows, "DNS Servers"), std::vector<std::string>{"192.168.0.2"});

    rows.clear();
    // 583 bytes are fewer than the parameters record needs. The fields at its front are present,
    // yet none of them may be shown.
    AppendNetworkParameterRows(std::span(params.bytes()).first(583), rows);
    EXPECT_TRUE(rows.empty());
}

TEST_F(NetworkRows, DeviceTextIsTheAnsiCodePage) {
    auto block = Adapters({false});
    wire::AdapterInfoRef a(block.data());
    // In code page 1252, 0xE9 is an accented e and 0x80 the euro sign. Neither byte is valid UTF-8
    // in this place, so copying the text unconverted would fail the test. The blank after \xE9
    // also ends that escape.
    PutText(a, wire::AdapterInfoLayout::Description, "Caf\xE9 \x80");
    NameValueRows rows;
    AppendAdapterRows(block, rows);
    EXPECT_EQ(Values(rows, "Adapter Description"), std::vector<std::string>{"Caf\u00E9 \u20AC"});
}

} // namespace
} // namespace kinglet::tools
