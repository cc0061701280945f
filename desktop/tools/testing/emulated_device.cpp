/*
 * Starts an emulated device in a private temporary folder, connects a link to it and looks up
 * processes over that link. The constructor redirects TMPDIR for the whole process and registers
 * m_link with the link accessor; Connect then writes the configuration and opens the session, and
 * ProcessIdOf needs that session. The destructor takes these steps back.
 */
#include "emulated_device.h"

#include "kinglet/link/link_access.h"
#include "kinglet/protocol/command_catalogue.h"
#include "kinglet/protocol/process_record.h"

#include <cstdlib>
#include <fstream>
#include <stdlib.h>

namespace kinglet::tools::testing {

namespace fs = std::filesystem;

EmulatedDevice::EmulatedDevice() {
    std::string pattern = (fs::temp_directory_path() / "kinglet-tools-XXXXXX").string();
    // mkdtemp replaces the X's in place, so it needs a writable buffer. The folder is made before
    // TMPDIR changes and so lies in the caller's temporary directory.
    m_folder = ::mkdtemp(pattern.data());
    // The emulator's token folder and log follow TMPDIR into our folder.
    if (const char* temp = std::getenv("TMPDIR")) {
        m_oldTemp = temp;
    }
    fs::create_directories(m_folder / "tmp");
    ::setenv("TMPDIR", (m_folder / "tmp").c_str(), 1);
    link::SetLinkAccessor([this] { return &m_link; });
}

EmulatedDevice::~EmulatedDevice() {
    // The link goes down first, while the factory it was given as a raw pointer still exists.
    m_link.Disconnect(true);
    link::SetLinkAccessor(nullptr);
    m_factory.reset();
    if (m_oldTemp.empty()) {
        ::unsetenv("TMPDIR");
    } else {
        ::setenv("TMPDIR", m_oldTemp.c_str(), 1);
    }
    std::error_code ignored;
    fs::remove_all(m_folder, ignored);
}

bool EmulatedDevice::Connect(const std::string& profile, std::string& error) {
    std::ofstream(m_folder / "devices.json")
        << R"({"devices": [{"name": "Tools", "emulator": {"profile": ")" << profile << R"("}}]})";
    platman::PlatformManagerSetup setup;
    setup.programFolder = KINGLET_PROGRAM_FOLDER;
    setup.configFolder = m_folder;
    setup.deviceName = "Tools";
    m_factory = std::make_unique<link::PlatmanFactory>(setup);
    m_link.SetPlatformManagerFactory(m_factory.get());
    m_link.SetMessagePort(&m_messages);
    link::DeploySettings deploy;
    deploy.applicationFolder = KINGLET_PROGRAM_FOLDER;
    if (!fs::exists(deploy.applicationFolder / "arch/ARM/kinglethelper.dll")) {
        deploy.helperFile.reset();
    }
    if (!m_link.Connect(nullptr, deploy, true)) {
        error = "the emulated device with profile " + profile +
                " could not be reached: " + m_messages.texts;
        return false;
    }
    return true;
}

uint32_t EmulatedDevice::ProcessIdOf(std::u16string_view name) {
    uint32_t found = 0;
    if (!m_listLink.SendListRequest(protocol::CMD_LIST_PROCESSES, 0)) {
        return 0;
    }
    protocol::ProcessRecord record;
    const auto bytes = record.bytes();
    // Reads up to the end mark even after a match, so that no records stay unread for the next
    // request; `found == 0` keeps the first match.
    while (m_listLink.ReadReply({reinterpret_cast<uint8_t*>(bytes.data()), bytes.size()}) &&
           !record.view().IsEndOfList()) {
        if (found == 0 && record.view().ExeFile() == name) {
            found = record.view().ProcessId();
        }
    }
    return found;
}

} // namespace kinglet::tools::testing
