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
inline constexpr char kEmptyAddress[] = "Empty address";
inline constexpr char kInvalidAddress[] = "Invalid address";
inline constexpr char kNoSearchPath[] = "Search path is not specified yet";
inline constexpr char kNotInSearchPaths[] = "Can not find module in search paths";
inline constexpr char kEngineFailed[] = "Failed to initialize symbol engine";
inline constexpr char kSourceNotFound[] = "Source file path not found";
} // namespace crack_status

// The settings the dialog reads at each action, where they live.
struct CrackSettings {
    const std::string& symbolPath;
    const int32_t& validatedSymbols;
    const SourcePathMappings& mappings;
};

class CrackAddressModel {
public:
    // The values exchanged with the dialog's controls; all start empty. The
    // typed texts are window text; paths, names and messages are UTF-8.
    std::u16string addressText;
    std::vector<std::u16string> addressList; // the combo's list, newest first
    std::u16string baseText;
    bool fixedBase = false;
    std::string modulePath;
    std::string sourcePath;
    std::string locationText;
    std::string functionName;
    // The source pane: the file's text and the line shown in red.
    std::u16string sourceText;
    LineHighlight highlight;
    bool hasHighlight = false;

    explicit CrackAddressModel(CrackSettings settings) : m_settings(settings) {}

    const std::string& Status() const { return m_status; }
    // A status equal to the one shown changes nothing; true when it changed.
    bool SetStatus(const std::string& status);

    enum class ParseOutcome { Nothing, Done, PickModule };
    // Parse: the module at the typed address, its base and its image along
    // the symbol path. PickModule: the image was not found and the user is
    // to choose it.
    ParseOutcome Parse(const DeviceModuleQuery& moduleAt);
    // The image the user chose; with an empty base text its preferred base
    // becomes the base (unless the base is fixed).
    void PickModule(const std::string& chosenPath);
    // Crack ("Reveal source file").
    void Crack();

private:
    const void* EngineHandle() const { return this; }
    void ShowSource(const std::string& path, uint32_t line);

    CrackSettings m_settings;
    std::string m_status;
};

} // namespace kinglet::symbols
