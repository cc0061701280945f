// CMD_GET_SYSTEM_INFO: the 888-byte device information record.
#include "ceapi/registry.h"
#include "ceapi/system.h"
#include "ceapi/windows.h"
#include "command_handlers.h"
#include "kinglet/protocol/device_records.h"
#include "stream_io.h"

#include <cstring>

namespace kinglet::agent {
namespace {

using protocol::DeviceInfoLayout;

// The platform name replaces the version call's service text when the
// device's registry has one.
void ReadPlatformName(std::byte* nameField) {
    // When the key does not open, the field is left as the caller filled it.
    ceapi::Key key = 0;
    if (RegOpenKeyExW(ceapi::kLocalMachine, u"Platform", 0, 0, &key) != 0) {
        return;
    }
    // On input the size is the field's capacity in bytes, which keeps a longer registry name from
    // running into the fields behind it.
    uint32_t size = DeviceInfoLayout::PlatformName.size();
    RegQueryValueExW(key, u"Name", nullptr, nullptr, nameField, &size);
    RegCloseKey(key);
}

} // namespace

int HandleGetSystemInfo(AgentSession& session, uint32_t, const uint8_t*) {
    protocol::DeviceInfoRecord record;
    std::byte* bytes = record.bytes().data();

    ceapi::SystemInfo system{};
    GetSystemInfo(&system);
    // The structure is copied as one block, so the record's fields from this offset on must match
    // its layout and size. The version and memory blocks below rely on the same match.
    std::memcpy(bytes + DeviceInfoLayout::ProcessorArchitecture.offset, &system, sizeof system);

    ceapi::VersionInfo version{};
    // The call reads the size field to learn which structure it was given, so it must be set
    // beforehand.
    version.size = protocol::kVersionInfoSize;
    GetVersionExW(&version);
    std::memcpy(bytes + DeviceInfoLayout::VersionInfoSize.offset, &version, sizeof version);
    // Must come after the version block is copied, since that copy covers the platform name field
    // and would overwrite the registry's name.
    ReadPlatformName(bytes + DeviceInfoLayout::PlatformName.offset);

    ceapi::MemoryStatus memory{};
    memory.length = protocol::kMemoryStatusSize;
    GlobalMemoryStatus(&memory);
    std::memcpy(bytes + DeviceInfoLayout::MemoryStatusSize.offset, &memory, sizeof memory);

    auto ref = record.ref();
    ref.SetScreenWidth(static_cast<uint32_t>(GetSystemMetrics(ceapi::kSmCxScreen)));
    ref.SetScreenHeight(static_cast<uint32_t>(GetSystemMetrics(ceapi::kSmCyScreen)));
    // The screen's context is needed only for the colour count and is released straight after it.
    ceapi::DeviceContext screen = GetDC(0);
    ref.SetColourCount(static_cast<uint32_t>(GetDeviceCaps(screen, ceapi::kCapsNumColors)));
    ReleaseDC(0, screen);

    // The size is the whole field in bytes: a size of 128 would let only 63
    // characters of the 127 the field holds through.
    SystemParametersInfoW(ceapi::kSpiGetOemInfo, DeviceInfoLayout::OemInfo.size(),
                          bytes + DeviceInfoLayout::OemInfo.offset, 0);
    // As above, the size passed is the field's full length in bytes.
    SystemParametersInfoW(ceapi::kSpiGetPlatformType, DeviceInfoLayout::PlatformType.size(),
                          bytes + DeviceInfoLayout::PlatformType.offset, 0);
    ref.SetLanguageId(GetSystemDefaultLangID());
    ref.SetLocaleId(GetSystemDefaultLCID());

    // The record has a fixed size, so it is sent without a count in front. The write's result is
    // not checked, and the handler returns 1 either way.
    WriteBytes(*session.stream, bytes, DeviceInfoLayout::kSize);
    return 1;
}

} // namespace kinglet::agent
