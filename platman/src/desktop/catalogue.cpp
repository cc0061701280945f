/*
 * Turns the catalogue's JSON into plain structs and wraps those in reference-counted objects that
 * callers walk from platforms to files. LoadCatalogue accepts the document as a whole or not at
 * all. Collections share one immutable vector through a shared_ptr and create an element object on
 * request, so a collection stays valid after the code that loaded the catalogue has dropped it.
 * The getters report a null output pointer as kPointer.
 */
#include "desktop/catalogue.h"

#include <fstream>
#include <nlohmann/json.hpp>

namespace kinglet::platman {
namespace {

using nlohmann::json;

// Holds its own copy of the file record, so an entry remains usable after the collection it came
// from is gone.
class FileEntry final : public RefCounted<IFileEntry> {
public:
    explicit FileEntry(const CatalogueFile& file) : m_file(file) {}
    Status GetProcessorArchitecture(uint32_t* value) override {
        return Give(value, m_file.architecture);
    }
    Status GetOsMajor(uint32_t* value) override { return Give(value, m_file.osMajor); }
    Status GetOsMinor(uint32_t* value) override { return Give(value, m_file.osMinor); }
    Status GetPath(std::string* path) override { return Give(path, m_file.path); }

private:
    template <class T> static Status Give(T* out, const T& value) {
        if (!out)
            return kPointer;
        *out = value;
        return kOk;
    }
    CatalogueFile m_file;
};

// A collection of Items, each handed out as a new Object.
template <class Collection, class Item, class Object, class Interface>
class ListOf final : public RefCounted<Collection> {
public:
    using Source = std::shared_ptr<const std::vector<Item>>;
    explicit ListOf(Source items) : m_items(std::move(items)) {}
    Status GetCount(uint32_t* count) override {
        if (!count)
            return kPointer;
        *count = static_cast<uint32_t>(m_items->size());
        return kOk;
    }
    // Two calls with the same index give two separate objects. The output is set to null before
    // the range check, so a caller with a bad index is left with null and not a stale pointer.
    // With three items, indexes 0 to 2 are valid and 3 gives kInvalidArgument; an empty list
    // refuses any index.
    Status GetItem(uint32_t index, Interface** item) override {
        if (!item)
            return kPointer;
        *item = nullptr;
        if (index >= m_items->size())
            return kInvalidArgument;
        *item = new Object((*m_items)[index]);
        return kOk;
    }

private:
    Source m_items;
};

using FileCollection = ListOf<IFileCollection, CatalogueFile, FileEntry, IFileEntry>;

class Platform final : public RefCounted<IPlatform> {
public:
    // The file list is copied once, here; the collections that GetFiles hands out later share that
    // copy and do not duplicate it.
    explicit Platform(const CataloguePlatform& platform)
        : m_name(platform.name), m_processor(platform.processor),
          m_files(std::make_shared<const std::vector<CatalogueFile>>(platform.files)) {}
    Status GetName(std::string* name) override {
        if (!name)
            return kPointer;
        *name = m_name;
        return kOk;
    }
    Status GetProcessorDescription(ProcessorDescription* description) override {
        if (!description)
            return kPointer;
        // An empty processor string is how the catalogue structs say "no name", and hasName passes
        // that on to the caller.
        description->hasName = !m_processor.empty();
        description->name = m_processor;
        return kOk;
    }
    Status GetFiles(IFileCollection** files) override {
        if (!files)
            return kPointer;
        *files = new FileCollection(m_files);
        return kOk;
    }

private:
    std::string m_name;
    std::string m_processor;
    std::shared_ptr<const std::vector<CatalogueFile>> m_files;
};

using PlatformCollection = ListOf<IPlatformCollection, CataloguePlatform, Platform, IPlatform>;

bool ReadFile(const json& file, const std::filesystem::path& folder, CatalogueFile* out) {
    // Presence is tested before indexing because operator[] on a const json object requires the
    // key to exist. A negative number, a fraction or a quoted number is not an unsigned number and
    // rejects the file.
    for (const char* key : {"architecture", "osMajor", "osMinor"})
        if (!file.contains(key) || !file[key].is_number_unsigned())
            return false;
    if (!file.contains("path") || !file["path"].is_string())
        return false;
    out->architecture = file["architecture"].get<uint32_t>();
    out->osMajor = file["osMajor"].get<uint32_t>();
    out->osMinor = file["osMinor"].get<uint32_t>();
    std::filesystem::path path = file["path"].get<std::string>();
    // A relative path is joined to the catalogue's folder and tidied as text only: with folder
    // /opt/app/platforms, "../bin/a.exe" becomes /opt/app/bin/a.exe. The disk is not consulted, so
    // a file that does not exist is accepted here.
    out->path = (path.is_absolute() ? path : folder / path).lexically_normal().string();
    return true;
}

// On false, out may already hold a name and some files; the caller has to discard it.
bool ReadPlatform(const json& platform, const std::filesystem::path& folder,
                  CataloguePlatform* out) {
    if (!platform.is_object() || !platform.contains("name") || !platform["name"].is_string() ||
        !platform.contains("files") || !platform["files"].is_array())
        return false;
    out->name = platform["name"].get<std::string>();
    if (platform.contains("processor")) {
        if (!platform["processor"].is_string())
            return false;
        out->processor = platform["processor"].get<std::string>();
    }
    for (const json& file : platform["files"]) {
        CatalogueFile entry;
        if (!ReadFile(file, folder, &entry))
            return false;
        out->files.push_back(entry);
    }
    return true;
}

} // namespace

Status LoadCatalogue(const std::filesystem::path& file, Catalogue* catalogue, std::string* error) {
    catalogue->clear();
    std::ifstream in(file);
    if (!in)
        return kOk;
    // With exceptions switched off, a syntax error yields a discarded value, which the next test
    // sends to the common error path.
    json document = json::parse(in, nullptr, false);
    if (!document.is_discarded() && document.is_object() && document.contains("platforms") &&
        document["platforms"].is_array()) {
        for (const json& platform : document["platforms"]) {
            CataloguePlatform entry;
            if (!ReadPlatform(platform, file.parent_path(), &entry))
                break;
            catalogue->push_back(std::move(entry));
        }
        // A rejected platform ends the loop early, so the counts differ: if the second of three is
        // bad, one was stored against three listed. An empty list compares 0 with 0 and is a valid
        // catalogue.
        if (catalogue->size() == document["platforms"].size())
            return kOk;
    }
    catalogue->clear();
    if (error)
        *error = file.string() + ": expected {\"platforms\": [{\"name\", \"processor\", \"files\": "
                                 "[{\"architecture\", \"osMajor\", \"osMinor\", \"path\"}]}]}";
    return kInvalidData;
}

// The collection reads through this pointer without testing it, so it must not be null.
IPlatformCollection* NewPlatformCollection(std::shared_ptr<const Catalogue> catalogue) {
    return new PlatformCollection(std::move(catalogue));
}

IPlatform* NewPlatform(const CataloguePlatform& platform) {
    return new Platform(platform);
}

} // namespace kinglet::platman
