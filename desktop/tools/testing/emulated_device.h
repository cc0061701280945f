// A device for the tools' tests and benchmarks: kinglet-emulator started by
// the Platform Manager for a profile (a shipped name or a profile folder),
// the real agent deployed and the link of the active document connected to
// it. Temporary and configuration files stay in a private folder, removed
// with the object.
#pragma once

#include "kinglet/link/device_link.h"
#include "kinglet/link/list_link_adapter.h"
#include "kinglet/link/message_port.h"
#include "kinglet/link/platman_factory.h"
#include "kinglet/lists/list_link.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace kinglet::tools::testing {

class EmulatedDevice final {
public:
    EmulatedDevice();
    ~EmulatedDevice();
    EmulatedDevice(const EmulatedDevice&) = delete;
    EmulatedDevice& operator=(const EmulatedDevice&) = delete;

    // The private folder, for a profile written before Connect.
    const std::filesystem::path& Folder() const { return m_folder; }
    // False (with `error`) when the device could not be reached.
    bool Connect(const std::string& profile, std::string& error);
    link::CDeviceLink& Link() { return m_link; }

    // The id of the first process of this name on the device, or 0.
    uint32_t ProcessIdOf(std::u16string_view name);

    // The list kinds' port over the link.
    lists::IListLink& ListLink() { return m_listLink; }
    bool IsConnected() { return m_link.IsConnected(); }

private:
    // The link's messages, kept for the error of a failed Connect.
    class KeptMessages final : public link::MessagePort {
    public:
        void ShowMessage(platman::OwnerWindow, const std::string&, const std::string& text,
                         link::MessageIcon) override {
            texts += text + "\n";
        }
        std::string texts;
    };

    std::filesystem::path m_folder;
    KeptMessages m_messages;
    std::string m_oldTemp;
    std::unique_ptr<link::PlatmanFactory> m_factory;
    link::CDeviceLink m_link;
    link::CListLinkAdapter m_listLink{m_link};
};

} // namespace kinglet::tools::testing
