#pragma once

#include "kinglet/symbols/device_module.h"
#include "kinglet/symbols/frame_symbols.h"
#include "kinglet/symbols/symbol_context.h"

#include <cstdint>
#include <string>

namespace kinglet::symbols {

// Result bits of SymbolEngine::lookup.
enum LookupBits : uint32_t {
    kModuleKnown = 1,
    kSymbolFound = 2,
    kLineFound = 4,
};

struct LookupResult {
    std::string imageName;
    std::string symbolName;
    uint32_t symbolDisplacement = 0;
    LineInfo line;
    uint32_t lineDisplacement = 0;
};

// Resolves device code addresses through one symbol context. The two
// settings are read where they live (the application's settings record), so
// a changed validation flag applies at the next validation and a changed
// symbol path at the next initialise or reset.
class SymbolEngine {
public:
    // Questions asked by the line lookup before it gives up.
    static constexpr uint32_t kLineBackOffLimit = 100;

    SymbolEngine(const std::string& symbolPathSetting, const int32_t& validatedSymbolsSetting);
    ~SymbolEngine();
    SymbolEngine(const SymbolEngine&) = delete;
    SymbolEngine& operator=(const SymbolEngine&) = delete;

    bool initialise(const void* handle);
    bool reset();
    void destroy();

    uint32_t lookup(uint32_t address, LookupResult& result) const;
    bool resolve(FrameSymbols& frame) const;
    bool validateImage(const DeviceModule& record, const std::string& path) const;
    // The file handle of the platform's call has no counterpart here: the
    // context opens the image itself. Returns 0 on failure; without a record
    // the base used, with one 1 once the image passed the checks.
    uint32_t loadModule(const std::string& imageName, const std::string& moduleName, uint32_t base,
                        uint32_t size, const DeviceModule* record);

    // The context, for the callers that use it directly (module at an
    // address, unload, search path); null before initialise.
    SymbolContext* context() const { return m_context; }
    const std::string& searchPath() const { return m_searchPath; }
    void setSearchPath(std::string searchPath) { m_searchPath = std::move(searchPath); }

private:
    std::optional<LineInfo> lineWithBackOff(uint32_t address, uint32_t& displacement) const;
    bool matchesDeviceFile(const DeviceModule& record, const std::string& candidate) const;

    const void* m_handle = nullptr;
    std::string m_searchPath;               // UTF-8, the user's locale encoding here
    const std::string& m_symbolPathSetting; // UTF-8
    const int32_t& m_validatedSymbols;
    SymbolContext* m_context = nullptr;
};

} // namespace kinglet::symbols
