/*
 * Turns code addresses into module, function and source line texts through a SymbolContext that
 * the engine opens under its handle. resolve calls lookup, which asks the context for module,
 * symbol and line in turn and reports what it found as bits; resolve then copies just those parts
 * into the frame. loadModule registers an image with the context and, given a device record,
 * checks its size and file against it. initialise has to succeed first, as lookups and loads
 * return zero without a context.
 */
#include "kinglet/symbols/symbol_engine.h"

#include "file_facts.h"
#include "kinglet/protocol/text.h"
#include "kinglet/symbols/image_search.h"
#include "pe_image.h"
#include "utf8_text.h"

#include <filesystem>

namespace kinglet::symbols {

namespace {

// Sizes of the buffers the results are kept in: names of up to 255 bytes in
// the symbol record, frame texts of up to 259 characters.
constexpr std::size_t kSymbolNameBytes = 255;
constexpr std::size_t kFrameTextChars = 259;

// Looks at the last path component alone, so "/a.b/coredll" has no extension although its folder
// has a dot.
bool hasExtension(const std::string& path) {
    return std::filesystem::path(path).filename().string().find('.') != std::string::npos;
}

// The image loader's search for a bare name: the current folder, then the
// symbol search path (this desktop has no system folders of PE images).
std::string findForLoader(const std::string& name, const std::string& searchPath) {
    if (name.find('/') != std::string::npos)
        return name;
    if (auto found = findExecutableImage(name, "." + (";" + searchPath)))
        return *found;
    return name;
}

bool opensAsExecutableImage(std::string path) {
    if (!hasExtension(path))
        path += ".dll";
    auto image = PeImage::open(path);
    if (!image) {
        // An llvm::Error must be consumed before it is destroyed, or builds with LLVM's checks
        // enabled abort.
        llvm::consumeError(image.takeError());
        return false;
    }
    return true;
}

} // namespace

SymbolEngine::SymbolEngine(const std::string& symbolPathSetting,
                           const int32_t& validatedSymbolsSetting)
    : m_symbolPathSetting(symbolPathSetting), m_validatedSymbols(validatedSymbolsSetting) {}

SymbolEngine::~SymbolEngine() {
    destroy();
}

bool SymbolEngine::initialise(const void* handle) {
    // The old context has to be closed first, since contexts::open refuses a handle that is still
    // registered.
    destroy();
    m_searchPath = m_symbolPathSetting;
    m_handle = handle;
    m_context = contexts::open(handle, m_searchPath);
    return m_context != nullptr;
}

// Starts over on the same handle: the symbol path setting is read again and modules registered in
// the old context are gone.
bool SymbolEngine::reset() {
    return initialise(m_handle);
}

void SymbolEngine::destroy() {
    // A null m_context means this engine opened nothing, so a handle whose open was refused stays
    // with its owner.
    if (m_context)
        contexts::close(m_handle);
    m_context = nullptr;
}

std::optional<LineInfo> SymbolEngine::lineWithBackOff(uint32_t address,
                                                      uint32_t& displacement) const {
    // The test back <= address stops the subtraction from wrapping below zero. With a first hit at
    // 0x1001 for address 0x1003, back is 2 and becomes the displacement; a direct hit uses the
    // line's own.
    for (uint32_t back = 0; back < kLineBackOffLimit && back <= address; ++back) {
        if (auto line = m_context->lineAt(address - back)) {
            displacement = back == 0 ? line->displacement : back;
            return line;
        }
    }
    return std::nullopt;
}

uint32_t SymbolEngine::lookup(uint32_t address, LookupResult& result) const {
    if (!m_context)
        return 0;
    auto module = m_context->moduleInfo(address);
    if (!module)
        return 0;
    uint32_t bits = kModuleKnown;
    result.imageName = module->imageName;
    if (auto symbol = m_context->symbolAt(address)) {
        bits |= kSymbolFound;
        result.symbolName = truncateUtf8(symbol->name, kSymbolNameBytes);
        result.symbolDisplacement = symbol->displacement;
    }
    if (auto line = lineWithBackOff(address, result.lineDisplacement)) {
        bits |= kLineFound;
        result.line = *line;
    }
    return bits;
}

bool SymbolEngine::resolve(FrameSymbols& frame) const {
    LookupResult result;
    uint32_t bits = lookup(frame.address, result);
    if (bits & kModuleKnown)
        frame.module = protocol::ValidUtf8(result.imageName, kFrameTextChars);
    if (bits & kSymbolFound) {
        frame.function = protocol::ValidUtf8(result.symbolName, kFrameTextChars);
        frame.displacement = result.symbolDisplacement;
    }
    // The line part comes last because its displacement replaces the symbol's: a frame with a line
    // counts from the line, otherwise from the function.
    if (bits & kLineFound) {
        frame.hasLine = 1;
        frame.sourceFile = protocol::ValidUtf8(result.line.fileName, kFrameTextChars);
        frame.line = result.line.lineNumber;
        frame.displacement = result.lineDisplacement;
    }
    return bits != 0;
}

bool SymbolEngine::matchesDeviceFile(const DeviceModule& record,
                                     const std::string& candidate) const {
    auto facts = fileFacts(candidate);
    if (!facts)
        return false;
    if (m_validatedSymbols == 0)
        return true;
    // The record holds the size in two halves: 0x100000010 bytes compare as high 1 and low 0x10.
    return facts->lastWriteTime == record.lastWriteTime &&
           uint32_t(facts->size >> 32) == record.fileSizeHigh &&
           uint32_t(facts->size) == record.fileSizeLow;
}

bool SymbolEngine::validateImage(const DeviceModule& record, const std::string& path) const {
    const std::string& name = record.fileName;
    std::string candidate;
    if (path.empty()) {
        candidate = findForLoader(hasExtension(name) ? name : name + ".dll", m_searchPath);
    } else if (path.find('.') != std::string::npos) {
        candidate = path;
    } else {
        // A path without a dot is taken as a folder, so "/sym" and "coredll.dll" give
        // "/sym/coredll.dll".
        candidate = path;
        if (candidate.back() != '/' && candidate.back() != '\\')
            candidate += '/';
        candidate += name;
    }
    if (!path.empty() && !matchesDeviceFile(record, candidate))
        return false;
    return opensAsExecutableImage(candidate);
}

uint32_t SymbolEngine::loadModule(const std::string& imageName, const std::string& moduleName,
                                  uint32_t base, uint32_t size, const DeviceModule* record) {
    (void)moduleName; // the context names modules by their image name
    if (!m_context)
        return 0;
    uint32_t loaded = m_context->loadModule(imageName, base, size);
    if (loaded == 0 || !record)
        return loaded;
    auto module = m_context->moduleInfo(loaded);
    if (!module)
        return loaded;
    if (module->imageSize == record->size && validateImage(*record, module->loadedImageName))
        return 1;
    // A refused image must leave the context, or later lookups would take their symbols from it.
    m_context->unloadModule(loaded);
    return 0;
}

} // namespace kinglet::symbols
