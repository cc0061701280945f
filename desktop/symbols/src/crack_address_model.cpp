#include "kinglet/symbols/crack_address_model.h"

#include "kinglet/symbols/address_text.h"
#include "kinglet/symbols/image_search.h"
#include "kinglet/symbols/source_file_cache.h"
#include "kinglet/symbols/text_encoding.h"

#include <cwchar>

namespace kinglet::symbols {

namespace {

// Base offered for an address whose module's base is not known yet: the
// address rounded down to a multiple of 1 MB.
constexpr uint32_t kOfferedBaseMask = 0xFFF00000;

std::wstring Format(const wchar_t* pattern, auto... values) {
    wchar_t text[1024];
    std::swprintf(text, 1024, pattern, values...);
    return text;
}

} // namespace

bool CrackAddressModel::SetStatus(const std::wstring& status) {
    if (status == m_status) {
        return false;
    }
    m_status = status;
    return true;
}

CrackAddressModel::ParseOutcome CrackAddressModel::Parse(const DeviceModuleQuery& moduleAt) {
    const std::wstring typed = TrimBlanks(addressText);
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
        baseText = Format(L"0x%08X", address.value & kOfferedBaseMask);
    }
    DeviceModule module;
    if (!moduleAt(address.value, module) || module.fileName.empty()) {
        return ParseOutcome::Done;
    }
    if (!fixedBase) {
        baseText = Format(L"0x%x", module.base);
    }
    modulePath = module.fileName;
    const std::string searchPath = toUtf8(m_settings.symbolPath);
    if (searchPath.empty()) {
        SetStatus(crack_status::kNoSearchPath);
    }
    ParseOutcome outcome = ParseOutcome::Done;
    if (auto found = findExecutableImage(toUtf8(module.fileName), searchPath)) {
        modulePath = toWide(*found);
    } else {
        SetStatus(crack_status::kNotInSearchPaths);
        outcome = ParseOutcome::PickModule;
    }
    addressList.insert(addressList.begin(), typed);
    return outcome;
}

void CrackAddressModel::PickModule(const std::wstring& chosenPath) {
    modulePath = chosenPath;
    if (!baseText.empty()) {
        return;
    }
    SymbolEngine engine(m_settings.symbolPath, m_settings.validatedSymbols);
    if (!engine.initialise(EngineHandle())) {
        SetStatus(crack_status::kEngineFailed);
        return;
    }
    const uint32_t preferredBase = engine.loadModule(toUtf8(modulePath), "", 0, 0, nullptr);
    if (!fixedBase) {
        baseText = Format(L"0x%x", preferredBase);
    }
    SetStatus(Format(L"Loaded module: %ls", modulePath.c_str()));
}

void CrackAddressModel::Crack() {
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
    const uint32_t loadedAt = engine.loadModule(toUtf8(modulePath), "", base, 0, nullptr);
    if (loadedAt == 0) {
        SetStatus(Format(L"Can not load module %ls at 0x%x", modulePath.c_str(), base));
        return;
    }
    // With base 0 the typed value is an offset into the image at the base
    // the engine chose (its preferred base).
    FrameSymbols symbols;
    symbols.address = base != 0 ? typed : typed + loadedAt;
    if (!engine.resolve(symbols)) {
        SetStatus(Format(L"Failed to lookup address: 0x%x", typed));
        return;
    }
    locationText =
        Format(L"In function %ls(), Line %d", symbols.function.c_str(), int(symbols.line));
    functionName = symbols.function;
    if (symbols.sourceFile.empty()) {
        SetStatus(crack_status::kSourceNotFound);
        return;
    }
    sourcePath = FirstMappedSourcePath(symbols.sourceFile, m_settings.mappings);
    ShowSource(sourcePath, symbols.line);
}

void CrackAddressModel::ShowSource(const std::wstring& path, uint32_t line) {
    // The file is opened for this one view and closed again at once.
    const auto file = MappedSourceFile::Open(path);
    if (!file) {
        return;
    }
    sourceText = SourcePaneText(file->Bytes());
    highlight = HighlightForLine(sourceText, line);
    hasHighlight = true;
}

} // namespace kinglet::symbols
