// The desktop's one settings record, and its load and save through a profile
// store (section "Common").
#pragma once

#include "kinglet/profile/profile_store.h"
#include "kinglet/settings/path_mapping_text.h"
#include "kinglet/settings/window_placement.h"

#include <cstdint>
#include <string>

namespace kinglet::shell {

struct AppSettings {
    std::string symbolPath;       // "Symbol Path": the symbol engine's search path (UTF-8)
    std::string sourcePath;       // "Source Path": local source folders (UTF-8)
    PathMappings pathMappings;    // "Path Mapping": build prefix -> local folder
    int32_t autoSave = 1;         // "Auto Save"
    int32_t autoRefresh = 1;      // "Auto Refresh": timer refresh while connected
    int32_t showToolbarText = 0;  // "Show Toolbar Text"
    int32_t launchClient = 1;     // "Launch Client": deploy and start the agent on connect
    int32_t viewGlobalMemory = 0; // "View Global Memory": memory list covers all slots
    int32_t defaultView = 0;      // "Default View": command id of the lower pane's kind
    int32_t updateSpeedMs = 2000; // "Update Speed": refresh timer period
    int32_t validatedSymbols = 1; // "Validated Symobls": check images against their symbols
    uint16_t cpuArchitecture = 5; // "CPU Architecutre": of the last connected device
    // "Reply Timeout": seconds a reply may be awaited before the device counts
    // as lost (0: without end). Set by hand in the profile; never written.
    int32_t replyTimeoutSeconds = 30;
    // The main window's place, kept in a section of its own (window_placement.h).
    WindowPlacement mainWindow;
};

namespace settings_keys {
inline constexpr char kSection[] = "Common";
inline constexpr char kSymbolPath[] = "Symbol Path";
inline constexpr char kSourcePath[] = "Source Path";
inline constexpr char kPathMapping[] = "Path Mapping";
inline constexpr char kAutoSave[] = "Auto Save";
inline constexpr char kAutoRefresh[] = "Auto Refresh";
inline constexpr char kShowToolbarText[] = "Show Toolbar Text";
inline constexpr char kLaunchClient[] = "Launch Client";
inline constexpr char kViewGlobalMemory[] = "View Global Memory";
inline constexpr char kDefaultView[] = "Default View";
inline constexpr char kUpdateSpeed[] = "Update Speed";
inline constexpr char kValidatedSymbols[] = "Validated Symobls";
inline constexpr char kCpuArchitecture[] = "CPU Architecutre";
inline constexpr char kReplyTimeout[] = "Reply Timeout";
} // namespace settings_keys

// Reads every setting, each with the record's default when the store lacks
// it (and for a negative reply timeout). The stored path mappings are merged
// into those already in the record.
void LoadSettings(ProfileStore& store, AppSettings& settings);

// Writes every setting. False when any write failed (the others are still tried).
bool SaveSettings(ProfileStore& store, const AppSettings& settings);

} // namespace kinglet::shell
