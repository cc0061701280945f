// The catalogue of installed platforms, shipped beside the desktop program as
// platforms/catalogue.json, and the collection objects that hand it out.
#pragma once

#include "kinglet/platman/interfaces.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace kinglet::platman {

struct CatalogueFile {
    uint32_t architecture = 0;
    uint32_t osMajor = 0;
    uint32_t osMinor = 0;
    std::string path; // absolute PC path
};

struct CataloguePlatform {
    std::string name;
    std::string processor; // empty: the platform gives no processor name
    std::vector<CatalogueFile> files;
};

using Catalogue = std::vector<CataloguePlatform>;

// Reads the catalogue; file paths are taken relative to its folder. A missing
// file is an empty catalogue; a malformed one is kInvalidData with the reason.
Status LoadCatalogue(const std::filesystem::path& file, Catalogue* catalogue, std::string* error);

IPlatformCollection* NewPlatformCollection(std::shared_ptr<const Catalogue> catalogue);
IPlatform* NewPlatform(const CataloguePlatform& platform);

} // namespace kinglet::platman
