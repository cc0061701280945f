// The list kinds' link port over the desktop's device link: the device facts
// a kind formats with, its list requests and their fixed-size replies. The
// monitor's document and the terminal both hand it to their list kinds.
#pragma once

#include "kinglet/lists/list_link.h"

#include <cstdint>
#include <span>

namespace kinglet::link {

class CDeviceLink;

class CListLinkAdapter final : public lists::IListLink {
public:
    explicit CListLinkAdapter(CDeviceLink& link) : m_link(&link) {}

    bool IsConnected() const override;
    uint16_t CpuArchitecture() const override;
    uint16_t OsMajor() const override;
    bool SendListRequest(uint32_t command, uint32_t param) override;
    // True when the whole of `bytes` was read.
    bool ReadReply(std::span<uint8_t> bytes) override;

private:
    CDeviceLink* m_link;
};

} // namespace kinglet::link
