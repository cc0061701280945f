// The board's own controls: CMD_DEVICE_CONTROL (reset and the "PWR1:"
// switches), CMD_DEVICE_VARIABLES and CMD_UPGRADE_IMAGE.
#include "ceapi/debugout.h"
#include "ceapi/files.h"
#include "ceapi/input.h"
#include "ceapi/kernelio.h"
#include "ceapi/sync.h"
#include "command_handlers.h"
#include "kinglet/protocol/device_records.h"
#include "power_key.h"
#include "stream_io.h"

#include <memory>
#include <new>

namespace kinglet::agent {
namespace {

constexpr uint32_t kControlReset = 1;

struct PowerSwitch {
    uint32_t onCode;
    uint32_t offCode;
    uint8_t selector;
};

// Controls 2 to 6 through the "PWR1:" driver.
constexpr PowerSwitch kPowerSwitches[] = {
    {0x12, 0x13, 0},  // 2 watchdog
    {0x0E, 0x0F, 2},  // 3 PIM
    {0x0E, 0x0F, 13}, // 4 LCD
    {0x0E, 0x0F, 11}, // 5 LED
    {0x0E, 0x0F, 4},  // 6 hardware shutdown
};

void SwitchPowerFeature(const PowerSwitch& feature, bool on) {
    ceapi::Handle driver = CreateFileW(u"PWR1:", ceapi::kGenericRead | ceapi::kGenericWrite, 0,
                                       nullptr, ceapi::kOpenExisting, 0, 0);
    if (driver == ceapi::kInvalidHandle) {
        return;
    }
    uint8_t selector = feature.selector;
    DeviceIoControl(driver, on ? feature.onCode : feature.offCode, &selector, 0, nullptr, 0,
                    nullptr, nullptr);
    CloseHandle(driver);
}

constexpr uint32_t kReadVariablesControl = 0x01010C80;
constexpr uint32_t kWriteVariablesControl = 0x01010C84;

struct ImageKind {
    uint32_t size;
    uint32_t control;
    const char16_t* name;
};

constexpr ImageKind kImageKinds[] = {
    {0x40000, 0x01010C88, u"loader"},  // param 0: boot loader
    {0xF00000, 0x01010C8C, u"kernel"}, // param 1: kernel
};

// Keeps the stream in step when the image cannot be taken: its bytes are read
// and dropped. False when the stream failed on the way.
bool DiscardImage(ceapi::TransportStream& stream, uint32_t size) {
    uint8_t scrap[4096];
    while (size > 0) {
        uint32_t piece = size < sizeof scrap ? size : static_cast<uint32_t>(sizeof scrap);
        if (!ReadExactly(stream, scrap, piece)) {
            return false;
        }
        size -= piece;
    }
    return true;
}

} // namespace

int HandleDeviceControl(AgentSession&, uint32_t param, const uint8_t*) {
    const uint32_t control = (param >> 16) & 0xFF;
    const bool on = (param & 0xFF) != 0;
    if (control == kControlReset) {
        if (on) {
            KernelIoControl(ceapi::kIoctlHalReboot, nullptr, 0, nullptr, 0, nullptr);
        }
        PressPowerOffKey();
        return 0;
    }
    if (control >= 2 && control <= 6) {
        SwitchPowerFeature(kPowerSwitches[control - 2], on);
    }
    return 1;
}

int HandleDeviceVariables(AgentSession& session, uint32_t param, const uint8_t* payload) {
    constexpr uint32_t kSize = protocol::BoardVariablesLayout::kSize;
    if (param != 0) {
        protocol::BoardVariablesRecord variables;
        KernelIoControl(kReadVariablesControl, nullptr, 0, variables.bytes().data(), kSize,
                        nullptr);
        WriteBytes(*session.stream, variables.bytes().data(), kSize);
    } else if (payload != nullptr) {
        KernelIoControl(kWriteVariablesControl, const_cast<uint8_t*>(payload), kSize, nullptr, 0,
                        nullptr);
    }
    return 1;
}

int HandleUpgradeImage(AgentSession& session, uint32_t param, const uint8_t*) {
    // Without a known kind the size of the raw bytes that follow is unknown,
    // so the stream cannot be kept in step: the session ends.
    if (param >= std::size(kImageKinds)) {
        return 0;
    }
    const ImageKind& kind = kImageKinds[param];
    std::unique_ptr<uint8_t[]> image(new (std::nothrow) uint8_t[kind.size]);
    if (!image) {
        return DiscardImage(*session.stream, kind.size) ? 1 : 0;
    }
    NKDbgPrintfW(u"Kinglet: downloading %s image for upgrading....\r\n", kind.name);
    uint32_t got = 0;
    if (ReadBytes(*session.stream, image.get(), kind.size, &got) && got == kind.size) {
        NKDbgPrintfW(u"Kinglet: download success, upgrading....\r\n");
        uint32_t returned = 0;
        int flashed = KernelIoControl(kind.control, image.get(), kind.size, nullptr, 0, &returned);
        NKDbgPrintfW(u"Kinglet: upgrading %s %s.\r\n", kind.name,
                     flashed != 0 ? u"success" : u"failed");
    }
    return 1;
}

} // namespace kinglet::agent
