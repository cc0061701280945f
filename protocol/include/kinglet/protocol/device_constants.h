// Values carried in the param of the registry, board and power commands.
#pragma once

#include <cstdint>
#include <string_view>

namespace kinglet::protocol {

// Registry root keys of CMD_EXPORT_REGISTRY.
inline constexpr uint32_t kHkeyClassesRoot = 0x80000000;
inline constexpr uint32_t kHkeyCurrentUser = 0x80000001;
inline constexpr uint32_t kHkeyLocalMachine = 0x80000002;
inline constexpr uint32_t kHkeyUsers = 0x80000003;

struct RootKeyName {
    uint32_t key;
    std::u16string_view name;
};

inline constexpr RootKeyName kRootKeyNames[] = {
    {kHkeyClassesRoot, u"HKEY_CLASSES_ROOT"},
    {kHkeyCurrentUser, u"HKEY_CURRENT_USER"},
    {kHkeyLocalMachine, u"HKEY_LOCAL_MACHINE"},
    {kHkeyUsers, u"HKEY_USERS"},
};

// The name of a root key; empty for a key that is not a root.
constexpr std::u16string_view RootKeyNameOf(uint32_t key) {
    for (const RootKeyName& root : kRootKeyNames) {
        if (root.key == key) {
            return root.name;
        }
    }
    return {};
}

// Board controls of CMD_DEVICE_CONTROL, in the upper 16 bits of its param.
enum class BoardControl : uint16_t {
    HardwareReset = 1, // ends the session
    Watchdog = 2,
    Pim = 3,
    Lcd = 4,
    Led = 5,
    HardwareShutdown = 6,
};

// The param of CMD_DEVICE_CONTROL: the control and the on/off flag in the low byte.
constexpr uint32_t DeviceControlParam(BoardControl control, bool on) {
    return (uint32_t{static_cast<uint16_t>(control)} << 16) | (on ? 1u : 0u);
}
constexpr uint16_t ControlOf(uint32_t param) {
    return static_cast<uint16_t>(param >> 16);
}
constexpr bool ControlFlagOf(uint32_t param) {
    return (param & 0xFF) != 0;
}

// Power states of CMD_SET_POWER_STATE (upper 16 bits of the param) and the
// option flag the desktop sends with each (lower 16 bits).
inline constexpr uint32_t kPowerStateOff = 0x00020000;
inline constexpr uint32_t kPowerStateSuspend = 0x00200000;
inline constexpr uint32_t kPowerStateReset = 0x00800000;
inline constexpr uint32_t kPowerForce = 0x1000;

constexpr uint32_t PowerStateParam(uint32_t state, uint32_t flags = kPowerForce) {
    return (state & 0xFFFF0000u) | (flags & 0xFFFFu);
}

// CMD_DEBUG_ZONES param: which kind of id the payload names.
inline constexpr uint32_t kDebugZonesByModule = 0;
inline constexpr uint32_t kDebugZonesByProcess = 1;

// CMD_DEVICE_VARIABLES and CMD_DRIVER_CONTROL params.
inline constexpr uint32_t kVariablesWrite = 0;
inline constexpr uint32_t kVariablesRead = 1;
inline constexpr uint32_t kDriverDeactivate = 0;
inline constexpr uint32_t kDriverActivate = 1;

// CMD_UPGRADE_IMAGE param.
inline constexpr uint32_t kUpgradeBootLoader = 0;
inline constexpr uint32_t kUpgradeKernel = 1;

// CMD_LIST_WINDOWS param for every process.
inline constexpr uint32_t kAllProcessesWindows = 0xFFFFFFFF;
// CMD_MAP_MEMORY param bit: the whole address space instead of one process.
inline constexpr uint32_t kMapWholeAddressSpace = 1;

} // namespace kinglet::protocol
