/*
 * Chooses where an image's symbols come from by trying sources until one opens. A program database
 * is looked for in up to three places, and openPdbSymbols decides whether each file found there
 * fits the image. With no fitting database, the image's own sections or exports serve instead.
 */
#include "module_symbols.h"

#include "image_symbols.h"
#include "kinglet/symbols/image_search.h"
#include "pdb_symbols.h"

#include <filesystem>

namespace kinglet::symbols {

namespace {

// The file name part of a path written on Windows or here.
std::string baseName(const std::string& path) {
    // Both separators count, so "C:\build\app.pdb" gives "app.pdb" on a system where a backslash
    // is an ordinary character.
    auto slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Where the program database may be: as the image records it, beside the
// image, then along the search path.
std::vector<std::string> pdbCandidates(const std::string& recorded, const std::string& imagePath,
                                       const std::string& searchPath) {
    std::vector<std::string> candidates;
    // A bare recorded name is not tried as it stands, since it would be resolved against the
    // current directory.
    if (recorded.find_first_of("/\\") != std::string::npos)
        candidates.push_back(recorded);
    std::string name = baseName(recorded);
    auto folder = std::filesystem::path(imagePath).parent_path();
    candidates.push_back((folder / name).string());
    // The search only tests names and regular files, so it serves for databases as well as
    // executables, including its match without regard to case.
    if (auto found = findExecutableImage(name, searchPath))
        candidates.push_back(*found);
    return candidates;
}

} // namespace

std::unique_ptr<ModuleSymbols> loadModuleSymbols(std::shared_ptr<const PeImage> image,
                                                 const std::string& imagePath,
                                                 const std::string& searchPath) {
    if (auto reference = image->pdbReference()) {
        for (const auto& candidate : pdbCandidates(reference->fileName, imagePath, searchPath)) {
            std::error_code ignored;
            if (!std::filesystem::is_regular_file(candidate, ignored))
                continue;
            // A null result moves on to the next candidate, so a database of another build beside
            // the image does not hide a fitting one on the search path.
            if (auto symbols = openPdbSymbols(candidate, *reference, image->isX86()))
                return symbols;
        }
    }
    if (image->hasDwarf())
        return openDwarfSymbols(std::move(image));
    return openExportSymbols(*image);
}

} // namespace kinglet::symbols
