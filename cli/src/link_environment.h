// What the list kinds need of the program, over the terminal's device link:
// the link's list port, the process the command names and the global-memory switch.
#pragma once

#include "kinglet/link/list_link_adapter.h"
#include "kinglet/lists/list_link.h"

#include <cstdint>

namespace kinglet::cli {

class LinkEnvironment final : public lists::IKindEnvironment {
public:
    explicit LinkEnvironment(link::CDeviceLink& link) : m_listLink(link) {}

    void SelectProcess(uint32_t processId) { m_processId = processId; }
    void SetGlobalMemory(bool global) { m_globalMemory = global; }

    // lists::IKindEnvironment
    lists::IListLink* ListLink() override { return &m_listLink; }
    uint32_t SelectedProcessId() override { return m_processId; }
    bool ViewGlobalMemory() override { return m_globalMemory; }

private:
    link::CListLinkAdapter m_listLink;
    uint32_t m_processId = 0;
    bool m_globalMemory = false;
};

} // namespace kinglet::cli
