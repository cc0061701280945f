#include "kinglet/settings/app_settings.h"

namespace kinglet::shell {

using namespace settings_keys;

void LoadSettings(ProfileStore& store, AppSettings& settings) {
    const AppSettings defaults;
    auto integer = [&](const char* key, int32_t fallback) {
        return store.GetInteger(kSection, key, fallback);
    };
    settings.symbolPath = store.GetString(kSection, kSymbolPath, defaults.symbolPath);
    settings.sourcePath = store.GetString(kSection, kSourcePath, defaults.sourcePath);
    settings.autoRefresh = integer(kAutoRefresh, defaults.autoRefresh);
    settings.showToolbarText = integer(kShowToolbarText, defaults.showToolbarText);
    settings.launchClient = integer(kLaunchClient, defaults.launchClient);
    settings.viewGlobalMemory = integer(kViewGlobalMemory, defaults.viewGlobalMemory);
    settings.defaultView = integer(kDefaultView, defaults.defaultView);
    settings.autoSave = integer(kAutoSave, defaults.autoSave);
    settings.updateSpeedMs = integer(kUpdateSpeed, defaults.updateSpeedMs);
    settings.validatedSymbols = integer(kValidatedSymbols, defaults.validatedSymbols);
    settings.cpuArchitecture =
        static_cast<uint16_t>(integer(kCpuArchitecture, defaults.cpuArchitecture));
    ParsePathMappings(store.GetString(kSection, kPathMapping, ""), settings.pathMappings);
    const int32_t replyTimeout = integer(kReplyTimeout, defaults.replyTimeoutSeconds);
    settings.replyTimeoutSeconds = replyTimeout < 0 ? defaults.replyTimeoutSeconds : replyTimeout;
}

bool SaveSettings(ProfileStore& store, const AppSettings& settings) {
    bool ok = true;
    auto text = [&](const char* key, const std::string& value) {
        // The write stands left of && so that it still runs after an earlier one has failed.
        ok = store.WriteString(kSection, key, value) && ok;
    };
    auto integer = [&](const char* key, int32_t value) {
        ok = store.WriteInteger(kSection, key, value) && ok;
    };
    text(kSymbolPath, settings.symbolPath);
    text(kSourcePath, settings.sourcePath);
    integer(kAutoRefresh, settings.autoRefresh);
    integer(kShowToolbarText, settings.showToolbarText);
    integer(kLaunchClient, settings.launchClient);
    integer(kViewGlobalMemory, settings.viewGlobalMemory);
    integer(kDefaultView, settings.defaultView);
    integer(kAutoSave, settings.autoSave);
    integer(kUpdateSpeed, settings.updateSpeedMs);
    integer(kValidatedSymbols, settings.validatedSymbols);
    integer(kCpuArchitecture, settings.cpuArchitecture);
    // An empty map gives empty text, which is written too and so replaces mappings saved earlier.
    text(kPathMapping, FormatPathMappings(settings.pathMappings));
    return ok;
}

} // namespace kinglet::shell
