// The crack-address dialog's values and its three actions: Parse asks the
// device which module holds a typed address and finds its image on the PC,
// Pick module takes an image chosen by the user, Crack registers the image
// in a short-lived symbol engine and resolves the address to its function,
// line and source text.
#pragma once

#include "kinglet/symbols/call_stack_frames.h"
#include "kinglet/symbols/source_highlight.h"
#include "kinglet/symbols/source_path_mapping.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kinglet::symbols {

namespace crack_status {
inline constexpr wchar_t kEmptyAddress[] = L"Empty address";
inline constexpr wchar_t kInvalidAddress[] = L"Invalid address";
inline constexpr wchar_t kNoSearchPath[] = L"Search path is not specified yet";
inline constexpr wchar_t kNotInSearchPaths[] = L"Can not find module in search paths";
inline constexpr wchar_t kEngineFailed[] = L"Failed to initialize symbol engine";
inline constexpr wchar_t kSourceNotFound[] = L"Source file path not found";
} // namespace crack_status

// The settings the dialog reads at each action, where they live.
struct CrackSettings {
    const std::wstring& symbolPath;
    const int32_t& validatedSymbols;
    const SourcePathMappings& mappings;
};

class CrackAddressModel {
public:
    // The values exchanged with the dialog's controls; all start empty.
    std::wstring addressText;
    std::vector<std::wstring> addressList; // the combo's list, newest first
    std::wstring baseText;
    bool fixedBase = false;
    std::wstring modulePath;
    std::wstring sourcePath;
    std::wstring locationText;
    std::wstring functionName;
    // The source pane: the file's text and the line shown in red.
    std::wstring sourceText;
    LineHighlight highlight;
    bool hasHighlight = false;

    explicit CrackAddressModel(CrackSettings settings) : m_settings(settings) {}

    const std::wstring& Status() const { return m_status; }
    // A status equal to the one shown changes nothing; true when it changed.
    bool SetStatus(const std::wstring& status);

    enum class ParseOutcome { Nothing, Done, PickModule };
    // Parse: the module at the typed address, its base and its image along
    // the symbol path. PickModule: the image was not found and the user is
    // to choose it.
    ParseOutcome Parse(const DeviceModuleQuery& moduleAt);
    // The image the user chose; with an empty base text its preferred base
    // becomes the base (unless the base is fixed).
    void PickModule(const std::wstring& chosenPath);
    // Crack ("Reveal source file").
    void Crack();

private:
    const void* EngineHandle() const { return this; }
    void ShowSource(const std::wstring& path, uint32_t line);

    CrackSettings m_settings;
    std::wstring m_status;
};

} // namespace kinglet::symbols
