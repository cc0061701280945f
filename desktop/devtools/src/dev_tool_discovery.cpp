/*
 * Walks a table of descriptors against a RegistryReader and returns one platform for each
 * installed version whose registry keys are complete. A version found under a descriptor's base
 * key must first give an install folder, since the platform's first tool, the environment itself,
 * is built from it; the numbered tools of the tools key follow. A version that lacks the folder or
 * the tools key is dropped without stopping the search.
 */
#include "kinglet/devtools/dev_tool_discovery.h"

#include "kinglet/protocol/text.h"

namespace kinglet::devtools {
namespace {

// An empty second part leaves a trailing backslash, as with the Visual Studio row's empty
// directories subkey; PcRegistry skips empty path parts, so the path still names the version's
// key.
std::string Join(std::string_view first, std::string_view second) {
    std::string path(first);
    path += '\\';
    path += second;
    return path;
}

size_t Characters(std::string_view text) {
    return protocol::Utf8ToUtf16(text).size();
}

// A string value that fits the read buffer.
std::optional<std::string> ReadString(const RegistryReader& registry, RegistryRoot root,
                                      const std::string& path, std::string_view name) {
    auto text = registry.StringValue(root, path, name);
    // The length counts UTF-16 units with one more kept back, so a text of exactly
    // kValueBufferLength units is treated as missing.
    if (text && Characters(*text) + 1 > kValueBufferLength) {
        return std::nullopt;
    }
    return text;
}

std::optional<std::string> ReadInstallFolder(const RegistryReader& registry,
                                             const DevToolDescriptor& descriptor,
                                             const std::string& version) {
    const std::string directories =
        Join(Join(descriptor.baseKey, version), descriptor.directoriesSubkey);
    // The directories key must exist below the first root even when only the second root holds the
    // value.
    if (!registry.HasKey(descriptor.firstRoot, directories)) {
        return std::nullopt;
    }
    if (auto folder = ReadString(registry, descriptor.firstRoot, directories,
                                 descriptor.installFolderValue)) {
        return folder;
    }
    if (descriptor.secondRoot) {
        return ReadString(registry, *descriptor.secondRoot, directories,
                          descriptor.installFolderValue);
    }
    return std::nullopt;
}

DevTool EnvironmentTool(const DevToolPlatform& platform, const DevToolDescriptor& descriptor) {
    std::string command = platform.installFolder;
    if (!command.ends_with('\\')) {
        command += '\\';
    }
    command += descriptor.programFile;
    return {platform.installFolder, platform.name + " " + platform.version, command};
}

std::string NumberedName(std::string_view value, const DevToolDescriptor& descriptor, int n) {
    // With the suffix "#", InitialDirectory becomes InitialDirectory#0 for n = 0; with an empty
    // suffix, ToolDir becomes ToolDir0.
    return std::string(value) + std::string(descriptor.valueSuffix) + std::to_string(n);
}

// The environment itself, then tools 0, 1, ... up to the first without a
// folder value; false when the tools key is missing.
bool ReadTools(const RegistryReader& registry, const DevToolDescriptor& descriptor,
               DevToolPlatform& platform) {
    platform.tools.push_back(EnvironmentTool(platform, descriptor));
    const RegistryRoot root = descriptor.firstRoot;
    const std::string tools =
        Join(Join(descriptor.baseKey, platform.version), descriptor.toolsSubkey);
    if (!registry.HasKey(root, tools)) {
        return false;
    }
    for (int n = 0;; ++n) {
        auto folder = ReadString(registry, root, tools,
                                 NumberedName(descriptor.toolFolderValue, descriptor, n));
        if (!folder) {
            break;
        }
        auto title = ReadString(registry, root, tools,
                                NumberedName(descriptor.toolTitleValue, descriptor, n));
        auto command = ReadString(registry, root, tools,
                                  NumberedName(descriptor.toolCommandValue, descriptor, n));
        // A tool without a title or command is left out, yet the numbering goes on; only a missing
        // or overlong folder value ends the loop.
        if (title && command) {
            platform.tools.push_back({std::move(*folder), std::move(*title), std::move(*command)});
        }
    }
    return true;
}

} // namespace

std::vector<DevToolPlatform> DiscoverDevTools(const RegistryReader& registry,
                                              std::span<const DevToolDescriptor> descriptors) {
    std::vector<DevToolPlatform> platforms;
    for (const DevToolDescriptor& descriptor : descriptors) {
        if (!registry.HasKey(descriptor.firstRoot, descriptor.baseKey)) {
            continue;
        }
        for (const std::string& version :
             registry.SubkeyNames(descriptor.firstRoot, descriptor.baseKey)) {
            if (Characters(version) > kMaxVersionNameLength) {
                continue;
            }
            DevToolPlatform platform{std::string(descriptor.displayName), version, {}, {}};
            auto folder = ReadInstallFolder(registry, descriptor, version);
            if (!folder) {
                continue;
            }
            platform.installFolder = std::move(*folder);
            if (ReadTools(registry, descriptor, platform)) {
                platforms.push_back(std::move(platform));
            }
        }
    }
    return platforms;
}

} // namespace kinglet::devtools
