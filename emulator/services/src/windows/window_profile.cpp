#include "kinglet/emulator/services/windows/window_profile.h"

#include "kinglet/emulator/services/diagnostics/device_log.h"
#include "kinglet/emulator/services/json_values.h"
#include "kinglet/protocol/text.h"

namespace kinglet::emulator {
namespace {

WindowSpec specFrom(const nlohmann::json& item, uint32_t parent, const OwnerResolver& owners) {
    WindowSpec spec;
    spec.handle = jsonWord(item, "handle");
    spec.parent = parent;
    spec.className = protocol::Utf8ToUtf16(jsonText(item, "class"));
    spec.text = protocol::Utf8ToUtf16(jsonText(item, "text"));
    spec.style = jsonWord(item, "style", windowstyle::kVisible);
    spec.exStyle = jsonWord(item, "exStyle");
    spec.windowProc = jsonWord(item, "windowProc");
    spec.id = jsonWord(item, "id");
    spec.userData = jsonWord(item, "userData");
    spec.classStyle = jsonWord(item, "classStyle");
    spec.classIcon = jsonWord(item, "classIcon");
    spec.classCursor = jsonWord(item, "classCursor");
    spec.mainWindow = jsonWord(item, "main") != 0;
    spec.background = rgbFromValue(jsonWord(item, "background", 0xFFFFFF));
    // A missing "rect" makes at() throw a JSON exception, as does a value of the wrong type in
    // get(); createFromFile turns both into a ServiceDataError.
    const auto& rect = item.at("rect");
    if (!rect.is_array() || rect.size() != 4)
        throw ServiceDataError("\"rect\" needs four numbers");
    spec.rect = {rect[0].get<int32_t>(), rect[1].get<int32_t>(), rect[2].get<int32_t>(),
                 rect[3].get<int32_t>()};
    spec.processId = jsonWord(item, "processId");
    spec.threadId = jsonWord(item, "threadId");
    // A named process overrides the ids read above. Without a resolver, or when the resolver finds
    // no such process, the name is an error rather than a window without an owner.
    if (item.contains("process")) {
        auto owner =
            owners ? owners(jsonText(item, "process"), jsonWord(item, "thread")) : std::nullopt;
        if (!owner)
            throw ServiceDataError("window owner \"" + jsonText(item, "process") +
                                   "\" is not a process");
        spec.processId = owner->first;
        spec.threadId = owner->second;
    } else if (parent) {
        spec.processId = 0;
    }
    return spec;
}

size_t createAll(WindowManager& windows, const nlohmann::json& list, uint32_t parent,
                 const OwnerResolver& owners, const WindowSpec* parentSpec) {
    size_t created = 0;
    // The file lists front first; each window is created in front of the
    // earlier ones, so create from the back.
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        WindowSpec spec = specFrom(*it, parent, owners);
        // The parent's ids are already resolved here, so ownership passes down through several
        // levels. Both ids are replaced, even if the item gave a threadId of its own.
        if (parentSpec && !it->contains("process") && !it->contains("processId")) {
            spec.processId = parentSpec->processId;
            spec.threadId = parentSpec->threadId;
        }
        uint32_t handle = windows.create(spec);
        if (!handle)
            throw ServiceDataError("window handle " + hexWord(spec.handle) + " is used twice");
        spec.handle = handle;
        ++created;
        // Children come after their parent because they need the handle that create returned; the
        // handle in the file may be absent.
        if (auto children = it->find("children"); children != it->end()) {
            created += createAll(windows, *children, handle, owners, &spec);
        }
    }
    return created;
}

// Creates the windows of the list, naming the file in any error.
size_t createFromFile(WindowManager& windows, const nlohmann::json& list,
                      const std::filesystem::path& file, const OwnerResolver& owners) {
    try {
        return createAll(windows, list, 0, owners, nullptr);
    } catch (const nlohmann::json::exception& error) {
        throw ServiceDataError(file.string() + ": " + error.what());
    } catch (const ServiceDataError& error) {
        throw ServiceDataError(file.string() + ": " + error.what());
    }
}

// The window and its children without their handles: the manager gives new ones.
void forgetHandles(nlohmann::json& item) {
    item.erase("handle");
    if (auto children = item.find("children"); children != item.end() && children->is_array())
        for (auto& child : *children)
            forgetHandles(child);
}

// The file's "windows" list (empty without one); a file that is no object is refused.
nlohmann::json windowList(const nlohmann::json& document, const std::filesystem::path& file) {
    if (!document.is_object())
        throw ServiceDataError(file.string() + ": expected an object with a \"windows\" list");
    return document.value("windows", nlohmann::json::array());
}

} // namespace

size_t loadWindowProfile(WindowManager& windows, const std::filesystem::path& file,
                         const OwnerResolver& owners) {
    auto json = readJsonFile(file.string());
    if (json.is_null())
        return 0;
    return createFromFile(windows, windowList(json, file), file, owners);
}

size_t loadProgramWindows(WindowManager& windows, const std::filesystem::path& file,
                          const std::string& processName, const OwnerResolver& owners) {
    auto json = readJsonFile(file.string());
    if (json.is_null())
        return 0;
    const std::u16string wanted = protocol::FoldDeviceName(protocol::Utf8ToUtf16(processName));
    nlohmann::json chosen = nlohmann::json::array();
    for (nlohmann::json item : windowList(json, file)) {
        if (!item.is_object() || !item.contains("process") || !item["process"].is_string() ||
            protocol::FoldDeviceName(protocol::Utf8ToUtf16(item["process"].get<std::string>())) !=
                wanted)
            continue;
        forgetHandles(item);
        chosen.push_back(std::move(item));
    }
    return createFromFile(windows, chosen, file, owners);
}

} // namespace kinglet::emulator
