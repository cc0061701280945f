/*
 * Merges registry text into the stored PC registry file, or writes that file's content back out as
 * text. Both directions work on a registry held in memory that LoadStore reads first, and
 * LoadStore yields nothing if the store has unreadable lines, so neither goes ahead on a partial
 * load. Import writes the store as its last step, after every check has passed. Error messages go
 * to err, which keeps them out of exported text.
 */
#include "pc_registry_command.h"

#include "device_commands.h"
#include "kinglet/devtools/pc_registry_file.h"
#include "kinglet/profile/atomic_file.h"

namespace kinglet::cli {
namespace {

namespace fs = std::filesystem;
using devtools::LoadedPcRegistry;

void PrintErrors(std::ostream& err, const fs::path& file,
                 const std::vector<devtools::RegistryTextError>& errors) {
    for (const auto& error : errors) {
        err << "kinglet pc-registry: " << file.string() << ":" << error.line << ": "
            << error.message << "\n";
    }
}

// The registry the file holds, refused when some of its lines cannot be read
// (writing it back would lose them).
std::optional<LoadedPcRegistry> LoadStore(const fs::path& store, std::ostream& err) {
    std::string error;
    auto loaded = devtools::LoadPcRegistry(store, error);
    if (!loaded) {
        err << "kinglet pc-registry: " << error << "\n";
        return std::nullopt;
    }
    // Loading can succeed and still report lines it could not read, so both outcomes are checked.
    if (!loaded->errors.empty()) {
        PrintErrors(err, store, loaded->errors);
        err << "kinglet pc-registry: correct or remove " << store.string() << " first\n";
        return std::nullopt;
    }
    return loaded;
}

int Import(const fs::path& file, const fs::path& store, std::ostream& out, std::ostream& err) {
    std::string error;
    const auto text = devtools::ReadRegistryFile(file, error);
    if (!text) {
        err << "kinglet pc-registry: " << error << "\n";
        return kExitFailed;
    }
    // The new text is applied on top of the stored entries, so the store has to load without
    // errors even though it is about to be rewritten.
    auto loaded = LoadStore(store, err);
    if (!loaded) {
        return kExitFailed;
    }
    // All or nothing: a file with a line that cannot be read changes nothing.
    const auto errors = devtools::ApplyRegistryText(*text, loaded->registry);
    if (!errors.empty()) {
        PrintErrors(err, file, errors);
        err << "kinglet pc-registry: nothing imported\n";
        return kExitFailed;
    }
    // The first step that changes the disk; each earlier return leaves the store as it was.
    if (!devtools::SavePcRegistry(store, loaded->registry, error)) {
        err << "kinglet pc-registry: " << error << "\n";
        return kExitFailed;
    }
    out << "imported " << file.string() << " into " << store.string() << "\n";
    return kExitOk;
}

int Export(const std::optional<fs::path>& file, const fs::path& store, std::ostream& out,
           std::ostream& err) {
    const auto loaded = LoadStore(store, err);
    if (!loaded) {
        return kExitFailed;
    }
    const std::string text = devtools::WriteRegistryText(loaded->registry);
    // Without a file the text goes to out with no extra message, so it can be redirected as it is.
    if (!file) {
        out << text;
        return kExitOk;
    }
    if (!shell::ReplaceFileAtomically(*file, text)) {
        err << "kinglet pc-registry: cannot write " << file->string() << "\n";
        return kExitFailed;
    }
    return kExitOk;
}

} // namespace

int RunPcRegistry(const Arguments& arguments, std::ostream& out, std::ostream& err) {
    const auto& words = arguments.positional;
    const std::string action = words.empty() ? "" : words[0];
    // Import needs exactly one file and export takes at most one: "export a b" has three words and
    // gets the usage text, as does a command without words.
    const bool import = action == "import" && words.size() == 2;
    const bool exportText = action == "export" && words.size() <= 2;
    if (!import && !exportText) {
        err << "usage: kinglet " << kPcRegistryCommand << " " << kPcRegistryUsage << "\n";
        return kExitUsage;
    }
    const fs::path store = devtools::PcRegistryPath();
    if (store.empty()) {
        err << "kinglet pc-registry: no configuration folder (set XDG_CONFIG_HOME or HOME)\n";
        return kExitFailed;
    }
    if (import) {
        return Import(words[1], store, out, err);
    }
    return Export(words.size() == 2 ? std::optional<fs::path>(words[1]) : std::nullopt, store, out,
                  err);
}

} // namespace kinglet::cli
