/*
 * Drives a dialog that turns a typed address into a function, line and source text. Parse asks the
 * device which module holds the address and fills in base and module path; when the image isn't
 * found along the search path, its outcome asks for a file to be picked, and PickModule takes that
 * choice. Crack then works from the three texts alone, whoever filled them in, with a symbol
 * engine that lives only for that call. Problems are reported through the status text, which is
 * shared by all these steps.
 */
#include "kinglet/symbols/crack_address_model.h"

#include "kinglet/protocol/text.h"
#include "kinglet/symbols/address_text.h"
#include "kinglet/symbols/image_search.h"
#include "kinglet/symbols/source_file_cache.h"
#include "utf8_text.h"

namespace kinglet::symbols {

namespace {

// Base offered for an address whose module's base is not known yet: the
// address rounded down to a multiple of 1 MB.
constexpr uint32_t kOfferedBaseMask = 0xFFF00000;

// A typed-text value ("0x%x" and the like).
std::u16string Typed(const char* pattern, uint32_t value) {
    return protocol::Utf8ToUtf16(formatted(pattern, value));
}

} // namespace

bool CrackAddressModel::SetStatus(const std::string& status) {
    // The result tells whether the text changed; setting the same status again gives false.
    if (status == m_status) {
        return false;
    }
    m_status = status;
    return true;
}

CrackAddressModel::ParseOutcome CrackAddressModel::Parse(const DeviceModuleQuery& moduleAt) {
    const std::u16string typed = TrimBlanks(addressText);
    const TypedAddress address = ParseTypedAddress(typed, TypedAddressRule::Parse);
    if (address.shape == TypedAddress::Shape::Empty) {
        return ParseOutcome::Nothing;
    }
    if (address.shape == TypedAddress::Shape::EmptyAfterPrefix) {
        SetStatus(crack_status::kEmptyAddress);
        return ParseOutcome::Done;
    }
    if (address.value == 0) {
        modulePath.clear();
        SetStatus(crack_status::kInvalidAddress);
        return ParseOutcome::Done;
    }
    if (baseText.empty()) {
        // Offered only into an empty box, so a base typed by the user survives: 0x12345678 gives
        // 0x12300000. It stays if no module is found below; otherwise the module's real base
        // replaces it, unless the base is fixed.
        baseText = Typed("0x%08X", address.value & kOfferedBaseMask);
    }
    DeviceModule module;
    if (!moduleAt(address.value, module) || module.fileName.empty()) {
        return ParseOutcome::Done;
    }
    if (!fixedBase) {
        baseText = Typed("0x%x", module.base);
    }
    modulePath = module.fileName;
    const std::string& searchPath = m_settings.symbolPath;
    if (searchPath.empty()) {
        // Lasts only if the image is found all the same, because the not-found status below
        // replaces it.
        SetStatus(crack_status::kNoSearchPath);
    }
    ParseOutcome outcome = ParseOutcome::Done;
    if (auto found = findExecutableImage(module.fileName, searchPath)) {
        modulePath = *found;
    } else {
        SetStatus(crack_status::kNotInSearchPaths);
        outcome = ParseOutcome::PickModule;
    }
    // Reached once the device has named a module, whether or not its image was found here. The
    // newest address comes first, as typed but trimmed.
    addressList.insert(addressList.begin(), typed);
    return outcome;
}

void CrackAddressModel::PickModule(const std::string& chosenPath) {
    modulePath = chosenPath;
    // With a base already given there is nothing to learn from the image, so no engine is started.
    if (!baseText.empty()) {
        return;
    }
    SymbolEngine engine(m_settings.symbolPath, m_settings.validatedSymbols);
    if (!engine.initialise(EngineHandle())) {
        SetStatus(crack_status::kEngineFailed);
        return;
    }
    // Base 0 asks for the image's preferred base, which the returned value then reports.
    const uint32_t preferredBase = engine.loadModule(modulePath, "", 0, 0, nullptr);
    if (!fixedBase) {
        baseText = Typed("0x%x", preferredBase);
    }
    SetStatus("Loaded module: " + modulePath);
}

void CrackAddressModel::Crack() {
    // All results are cleared before the first check, so no early return leaves those of an
    // earlier address on display.
    locationText.clear();
    functionName.clear();
    sourcePath.clear();
    sourceText.clear();
    hasHighlight = false;
    const uint32_t typed = ParseBaseOrCrackNumber(addressText);
    if (typed == 0) {
        return;
    }
    SymbolEngine engine(m_settings.symbolPath, m_settings.validatedSymbols);
    if (!engine.initialise(EngineHandle())) {
        SetStatus(crack_status::kEngineFailed);
        return;
    }
    const uint32_t base = ParseBaseOrCrackNumber(baseText);
    const uint32_t loadedAt = engine.loadModule(modulePath, "", base, 0, nullptr);
    if (loadedAt == 0) {
        SetStatus(formatted("Can not load module %s at 0x%x", modulePath.c_str(), base));
        return;
    }
    // With base 0 the typed value is an offset into the image at the base
    // the engine chose (its preferred base).
    FrameSymbols symbols;
    // For example, 0x1234 typed with base 0 and an image loaded at 0x10000 looks up 0x11234.
    symbols.address = base != 0 ? typed : typed + loadedAt;
    if (!engine.resolve(symbols)) {
        SetStatus(formatted("Failed to lookup address: 0x%x", typed));
        return;
    }
    locationText =
        formatted("In function %s(), Line %d", symbols.function.c_str(), int(symbols.line));
    functionName = symbols.function;
    // The function and line are already set at this point, so they show even when no source file
    // is known.
    if (symbols.sourceFile.empty()) {
        SetStatus(crack_status::kSourceNotFound);
        return;
    }
    sourcePath = FirstMappedSourcePath(symbols.sourceFile, m_settings.mappings);
    ShowSource(sourcePath, symbols.line);
}

void CrackAddressModel::ShowSource(const std::string& path, uint32_t line) {
    // The file is opened for this one view and closed again at once.
    const auto file = MappedSourceFile::Open(path);
    // A file that can't be opened leaves the text empty and the highlight off, as Crack set them.
    if (!file) {
        return;
    }
    sourceText = SourcePaneText(file->Bytes());
    // Counted in the converted text and not in the file's bytes, since the range is in UTF-16
    // units. A line beyond the end gives an empty range, yet the highlight counts as present.
    highlight = HighlightForLine(sourceText, line);
    hasHighlight = true;
}

} // namespace kinglet::symbols
