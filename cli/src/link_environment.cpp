/*
 * Answers the list kinds' questions about the device from the link and moves their request and
 * reply bytes over it.
 */
#include "link_environment.h"

#include "kinglet/link/device_link.h"
#include "kinglet/link/requests.h"

namespace kinglet::cli {

bool LinkEnvironment::IsConnected() const { return m_link->IsConnected(); }

uint16_t LinkEnvironment::CpuArchitecture() const {
    return static_cast<uint16_t>(m_link->GetDeviceInfo()->processorArchitecture);
}

uint16_t LinkEnvironment::OsMajor() const { return m_link->GetDeviceInfo()->osMajor; }

bool LinkEnvironment::SendListRequest(uint32_t command, uint32_t param) {
    return link::SendRequest(m_link, command, param, nullptr, 0);
}

// Fills the whole span or reports failure: a read that succeeds with fewer bytes than asked also
// gives false.
bool LinkEnvironment::ReadReply(std::span<uint8_t> bytes) {
    const auto count = static_cast<uint32_t>(bytes.size());
    uint32_t got = 0;
    return platman::Succeeded(m_link->Read(bytes.data(), count, &got)) && got == count;
}

}  // namespace kinglet::cli
