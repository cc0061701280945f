// CMD_SET_POWER_STATE and CMD_DRIVER_CONTROL.
#include "ceapi/devicemanager.h"
#include "ceapi/kernelio.h"
#include "ceapi/modules.h"
#include "ceapi/power.h"
#include "command_handlers.h"
#include "payload.h"
#include "power_key.h"

namespace kinglet::agent {

// The upper 16 bits of param are the state and the lower 16 the options. The routine is looked up
// at run time, and a system without it goes straight to the key press or reboot below.
int HandleSetPowerState(AgentSession&, uint32_t param, const uint8_t*) {
    const uint32_t state = param & 0xFFFF0000;
    const uint32_t options = param & 0xFFFF;
    ceapi::Handle core = GetModuleHandleW(u"coredll.dll");
    auto setPowerState = reinterpret_cast<ceapi::SetSystemPowerStateRoutine>(
        core != 0 ? GetProcAddressW(core, u"SetSystemPowerState") : nullptr);
    if (setPowerState != nullptr) {
        setPowerState(nullptr, state, options);
    }
    // These steps run even when the call above was made, as a second way down if it returns with
    // the device still up.
    if (state == ceapi::kPowerStateOff) {
        PressPowerOffKey();
    } else if (state == ceapi::kPowerStateReset) {
        KernelIoControl(ceapi::kIoctlHalReboot, nullptr, 0, nullptr, 0, nullptr);
        PressPowerOffKey();
    }
    return 0;
}

int HandleDriverControl(AgentSession&, uint32_t param, const uint8_t* payload) {
    if (payload == nullptr) {
        return 1;
    }
    // A nonzero param starts the driver whose registry key the payload names; 0 stops the one
    // whose handle is the payload's first four bytes.
    if (param != 0) {
        std::u16string key = PayloadString(payload);
        ActivateDeviceEx(key.c_str(), nullptr, 0, nullptr);
    } else {
        DeactivateDevice(PayloadU32(payload, 0));
    }
    return 1;
}

} // namespace kinglet::agent
