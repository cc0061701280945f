// CMD_EXPORT_REGISTRY: a key tree written depth first as registry text, in
// chunks (export_chunks.h).
#include "ceapi/registry.h"
#include "ceapi/types.h"
#include "command_handlers.h"
#include "export_chunks.h"
#include "kinglet/protocol/device_constants.h"
#include "payload.h"
#include "registry_text.h"
#include "stream_io.h"

#include <string>
#include <vector>

namespace kinglet::agent {
namespace {

// Longest subkey name, in UTF-16 units, that the walk's buffer holds; one more unit is added there
// for the NUL.
constexpr uint32_t kMaxKeyNameUnits = 1024;
// Deeper trees are cut: the key at the limit gets the error text instead of
// its subkeys.
constexpr std::size_t kMaxWalkDepth = 100;

// Writes the key's section and its values; nothing when its values cannot be read.
void ExportSection(ExportChunks& out, ceapi::Key parent, const std::u16string& name,
                   const std::u16string& path) {
    ceapi::Key key = 0;
    if (RegOpenKeyExW(parent, name.c_str(), 0, 0, &key) != 0) {
        return;
    }
    uint32_t values = 0, longestName = 0, longestData = 0;
    // Asks for the number of values and the longest name and data, so one pair of buffers serves
    // every value of the key.
    if (RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values,
                         &longestName, &longestData, nullptr, nullptr) != 0) {
        RegCloseKey(key);
        return;
    }
    out.Append(SectionLine(path));
    // The longest name is counted without its NUL, hence the extra unit. The extra data byte keeps
    // the buffer from being empty when no value has data.
    std::vector<char16_t> valueName(longestName + 1);
    std::vector<uint8_t> data(longestData + 1);
    for (uint32_t index = 0; !out.failed(); ++index) {
        // The call overwrites both sizes with the lengths it returned, so they are set back to the
        // full capacity for each value.
        uint32_t nameUnits = static_cast<uint32_t>(valueName.size());
        uint32_t dataSize = static_cast<uint32_t>(data.size());
        uint32_t type = 0;
        int32_t result = RegEnumValueW(key, index, valueName.data(), &nameUnits, nullptr, &type,
                                       data.data(), &dataSize);
        // The end of the list and a real error are treated alike: the section ends with the values
        // written so far.
        if (result != 0) {
            break;
        }
        out.Append(ValueLine({valueName.data(), nameUnits}, type,
                             {data.data(), dataSize < data.size() ? dataSize : data.size()}));
    }
    RegCloseKey(key);
}

// What the walk needs to resume in a parent after finishing a subkey. nextIndex holds the index of
// the subkey that was entered; the return adds 1.
struct WalkLevel {
    ceapi::Key key;
    uint32_t nextIndex;
    std::size_t pathLength; // the path's length before this level's name
};

// Walks the tree with its own stack of levels instead of recursion, so depth costs no call stack.
// `key` and `index` are the current position. The start key belongs to the caller and is not
// closed here.
void ExportTree(ExportChunks& out, ceapi::Key start, const std::u16string& startingPath) {
    std::vector<WalkLevel> levels;
    std::u16string path = startingPath;
    ceapi::Key key = start;
    uint32_t index = 0;
    std::vector<char16_t> name(kMaxKeyNameUnits + 1);
    while (!out.failed()) {
        uint32_t nameUnits = static_cast<uint32_t>(name.size());
        // A key that could not be opened is 0. It takes the invalid-handle path, which writes the
        // error text and goes back to the parent.
        int32_t result = key == 0 ? ceapi::error::kInvalidHandle
                                  : RegEnumKeyExW(key, index, name.data(), &nameUnits, nullptr,
                                                  nullptr, nullptr, nullptr);
        // With 100 levels on the stack, a key that still has a subkey is handled as if it could
        // not be opened.
        if (result == 0 && levels.size() >= kMaxWalkDepth) {
            result = ceapi::error::kInvalidHandle;
        }
        if (result == 0) {
            std::u16string subkey(name.data(), nameUnits);
            // The path length is saved before the name is added: 18 for "HKEY_LOCAL_MACHINE",
            // which then grows to "HKEY_LOCAL_MACHINE\Software" and is cut back to 18 on return.
            levels.push_back({key, index, path.size()});
            path += u'\\';
            path += subkey;
            // The section goes out before the subkey's own children are visited, so a parent comes
            // before its subkeys in the text.
            ExportSection(out, key, subkey, path);
            ceapi::Key child = 0;
            if (RegOpenKeyExW(key, subkey.c_str(), 0, 0, &child) != 0) {
                child = 0;
            }
            key = child;
            index = 0;
            continue;
        }
        if (result == ceapi::error::kInvalidHandle) {
            out.Append(ErrorText());
        }
        // No more subkeys (or an error): back to the parent's next subkey.
        if (key != 0 && key != start) {
            RegCloseKey(key);
        }
        if (levels.empty()) {
            break;
        }
        key = levels.back().key;
        index = levels.back().nextIndex + 1;
        path.resize(levels.back().pathLength);
        levels.pop_back();
    }
    // A failed write leaves levels open; close them.
    for (const WalkLevel& level : levels) {
        if (level.key != 0 && level.key != start) {
            RegCloseKey(level.key);
        }
    }
}

} // namespace

int HandleExportRegistry(AgentSession& session, uint32_t param, const uint8_t* payload) {
    std::u16string_view rootName = protocol::RootKeyNameOf(param);
    // An unknown root is answered with a single 0, and the return value of 0 ends the session.
    if (rootName.empty()) {
        WriteU32(*session.stream, 0);
        return 0;
    }
    std::u16string keyPath = payload != nullptr ? PayloadString(payload) : std::u16string();
    ExportChunks out(*session.stream);
    ceapi::Key start = 0;
    // If the key cannot be opened, the reply still has the starting line, followed by the error
    // text that ExportTree writes for a key of 0.
    if (RegOpenKeyExW(param, keyPath.c_str(), 0, 0, &start) != 0) {
        start = 0;
    }
    std::u16string startingPath = StartingPath(rootName, keyPath);
    out.Append(StartingLine(startingPath));
    ExportTree(out, start, startingPath);
    if (start != 0) {
        RegCloseKey(start);
    }
    out.Finish();
    return 1;
}

} // namespace kinglet::agent
