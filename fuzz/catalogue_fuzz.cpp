// The platman catalogue of installed platforms (platforms/catalogue.json
// beside the desktop program): read, then walked through the collection
// objects the Platform Manager hands out.
#include "desktop/catalogue.h"
#include "kinglet/platman/object.h"
#include "scratch_file.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kinglet::platman;
    static kinglet::fuzz::ScratchFile file("catalogue.json");
    file.Write(data, size);
    auto catalogue = std::make_shared<Catalogue>();
    std::string error;
    if (Failed(LoadCatalogue(file.path(), catalogue.get(), &error))) {
        if (!catalogue->empty() || error.empty())
            __builtin_trap(); // a refused catalogue lists nothing and says why
        return 0;
    }

    auto platforms = Ref<IPlatformCollection>::Adopt(NewPlatformCollection(catalogue));
    uint32_t count = 0;
    platforms->GetCount(&count);
    if (count != catalogue->size())
        __builtin_trap();
    for (uint32_t i = 0; i <= count; ++i) {
        Ref<IPlatform> platform;
        // Every listed platform is handed out, and nothing behind the last.
        if (Succeeded(platforms->GetItem(i, platform.Put())) != (i < count) ||
            bool(platform) != (i < count))
            __builtin_trap();
        if (!platform)
            continue;
        std::string name;
        ProcessorDescription processor;
        platform->GetName(&name);
        platform->GetProcessorDescription(&processor);
        Ref<IFileCollection> files;
        platform->GetFiles(files.Put());
        uint32_t fileCount = 0;
        files->GetCount(&fileCount);
        for (uint32_t f = 0; f < fileCount; ++f) {
            Ref<IFileEntry> entry;
            files->GetItem(f, entry.Put());
            std::string path;
            entry->GetPath(&path);
            // Paths are taken relative to the catalogue's folder.
            if (!std::filesystem::path(path).is_absolute())
                __builtin_trap();
        }
    }
    return 0;
}
