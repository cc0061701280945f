// The desktop's one settings record, and its load and save through a profile
// store (section "Common").
#pragma once

#include "kinglet/profile/profile_store.h"
#include "kinglet/settings/path_mapping_text.h"

#include <cstdint>
#include <string>

namespace kinglet::shell {

struct AppSettings {
    std::wstring symbolPath;      // "Symbol Path": the symbol engine's search path
    std::wstring sourcePath;      // "Source Path": local source folders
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
};

namespace settings_keys {
inline constexpr wchar_t kSection[] = L"Common";
inline constexpr wchar_t kSymbolPath[] = L"Symbol Path";
inline constexpr wchar_t kSourcePath[] = L"Source Path";
inline constexpr wchar_t kPathMapping[] = L"Path Mapping";
inline constexpr wchar_t kAutoSave[] = L"Auto Save";
inline constexpr wchar_t kAutoRefresh[] = L"Auto Refresh";
inline constexpr wchar_t kShowToolbarText[] = L"Show Toolbar Text";
inline constexpr wchar_t kLaunchClient[] = L"Launch Client";
inline constexpr wchar_t kViewGlobalMemory[] = L"View Global Memory";
inline constexpr wchar_t kDefaultView[] = L"Default View";
inline constexpr wchar_t kUpdateSpeed[] = L"Update Speed";
inline constexpr wchar_t kValidatedSymbols[] = L"Validated Symobls";
inline constexpr wchar_t kCpuArchitecture[] = L"CPU Architecutre";
} // namespace settings_keys

// Reads every setting, each with the record's default when the store lacks
// it. The stored path mappings are merged into those already in the record.
void LoadSettings(ProfileStore& store, AppSettings& settings);

// Writes every setting. False when any write failed (the others are still tried).
bool SaveSettings(ProfileStore& store, const AppSettings& settings);

} // namespace kinglet::shell
