// The PC registry file: the stand-in for the PC's registry, kept as registry
// text (pc_registry_text.h) in the user's configuration folder,
// $XDG_CONFIG_HOME/kinglet/pc-registry.reg (else ~/.config/kinglet/...).
// `kinglet pc-registry import FILE` merges registry text into it and
// `kinglet pc-registry export [FILE]` writes it out; the monitor reads it when
// its Tools menu first opens.
#pragma once

#include "kinglet/devtools/pc_registry.h"
#include "kinglet/devtools/pc_registry_text.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kinglet::devtools {

inline constexpr char kPcRegistryFileName[] = "pc-registry.reg";

// The file in the user's configuration folder; empty when there is none.
std::filesystem::path PcRegistryPath();

struct LoadedPcRegistry {
    PcRegistry registry;
    std::vector<RegistryTextError> errors; // lines of the file that could not be read
};

// The registry the file holds; an empty registry when the file does not exist.
// nullopt with `error` set when it exists but cannot be read.
std::optional<LoadedPcRegistry> LoadPcRegistry(const std::filesystem::path& path,
                                               std::string& error);

// Reads a registry text file from disk as UTF-8 (DecodeRegistryFile); nullopt
// with `error` set when it cannot be read.
std::optional<std::string> ReadRegistryFile(const std::filesystem::path& path, std::string& error);

// Replaces the file whole with the registry's text, creating its folder.
bool SavePcRegistry(const std::filesystem::path& path, const PcRegistry& registry,
                    std::string& error);

} // namespace kinglet::devtools
