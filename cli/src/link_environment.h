// What the list kinds need of the program, over the terminal's device link:
// the link itself, the process the command names and the global-memory switch.
#pragma once

#include <cstdint>

#include "kinglet/lists/list_link.h"

namespace kinglet::link {
class CDeviceLink;
}

namespace kinglet::cli {

class LinkEnvironment final : public lists::IKindEnvironment, public lists::IListLink {
public:
    explicit LinkEnvironment(link::CDeviceLink& link) : m_link(&link) {}

    void SelectProcess(uint32_t processId) { m_processId = processId; }
    void SetGlobalMemory(bool global) { m_globalMemory = global; }

    // lists::IKindEnvironment
    lists::IListLink* ListLink() override { return this; }
    uint32_t SelectedProcessId() override { return m_processId; }
    bool ViewGlobalMemory() override { return m_globalMemory; }

    // lists::IListLink
    bool IsConnected() const override;
    uint16_t CpuArchitecture() const override;
    uint16_t OsMajor() const override;
    bool SendListRequest(uint32_t command, uint32_t param) override;
    bool ReadReply(std::span<uint8_t> bytes) override;

private:
    link::CDeviceLink* m_link;
    uint32_t m_processId = 0;
    bool m_globalMemory = false;
};

}  // namespace kinglet::cli
