/*
 * Lets list code use a device link through a narrow interface: state, device facts, sending a
 * request and reading its reply. Calls go straight to m_link, which must not be null.
 */
#include "kinglet/link/list_link_adapter.h"

#include "kinglet/link/device_link.h"
#include "kinglet/link/requests.h"

namespace kinglet::link {

bool CListLinkAdapter::IsConnected() const {
    return m_link->IsConnected();
}

uint16_t CListLinkAdapter::CpuArchitecture() const {
    return static_cast<uint16_t>(m_link->GetDeviceInfo()->processorArchitecture);
}

uint16_t CListLinkAdapter::OsMajor() const {
    return m_link->GetDeviceInfo()->osMajor;
}

bool CListLinkAdapter::SendListRequest(uint32_t command, uint32_t param) {
    return SendRequest(m_link, command, param, nullptr, 0);
}

bool CListLinkAdapter::ReadReply(std::span<uint8_t> bytes) {
    const auto count = static_cast<uint32_t>(bytes.size());
    uint32_t got = 0;
    // A short read is a failure, so true means the span is filled.
    return platman::Succeeded(m_link->Read(bytes.data(), count, &got)) && got == count;
}

} // namespace kinglet::link
