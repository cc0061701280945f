// The document's questions to the device on behalf of the window: the facts
// shown after a connect and the names its menus and the Run dialog list.
#include "kinglet/document/kinglet_doc.h"
#include "kinglet/link/requests.h"

#include <algorithm>

namespace kinglet::shell {
namespace {

// Folds only A to Z; other characters keep their code, so the order does not depend on the locale.
char16_t FoldAscii(char16_t c) {
    return c >= u'A' && c <= u'Z' ? c + (u'a' - u'A') : c;
}

// Folding inside the comparison puts "alpha" before "Beta", although 'B' has the lower code. Names
// that differ only in case count as equal, so std::sort may leave them in either order.
bool LessIgnoringCase(const std::u16string& a, const std::u16string& b) {
    return std::lexicographical_compare(
        a.begin(), a.end(), b.begin(), b.end(),
        [](char16_t x, char16_t y) { return FoldAscii(x) < FoldAscii(y); });
}

// Searches from the root folder. A failed search and one without matches both give an empty list,
// so callers cannot tell them apart.
std::vector<std::u16string> FoundPaths(std::u16string_view pattern, bool subfolders,
                                       uint32_t flags) {
    std::vector<protocol::FindRecord> records;
    std::vector<std::u16string> paths;
    if (link::DevFindFiles(pattern, u"\\", subfolders, flags, records)) {
        for (const auto& record : records) {
            paths.push_back(record.view().FullPath().ToU16String());
        }
    }
    return paths;
}

} // namespace

// Having no link and a failed request both give nothing.
std::optional<DeviceFacts> CKingletDoc::ReadDeviceFacts() {
    if (!m_link->IsConnected()) {
        return std::nullopt;
    }
    protocol::DeviceInfoRecord record;
    if (!link::DevGetSystemInfo(record.bytes())) {
        return std::nullopt;
    }
    return FactsOf(record.view());
}

std::vector<std::u16string> CKingletDoc::ActiveDeviceNames() {
    if (!m_link->IsConnected()) {
        return {};
    }
    auto names = FoundPaths(u"*", false, protocol::kFindDeviceNames);
    std::sort(names.begin(), names.end(), LessIgnoringCase);
    return names;
}

// Keeps the order of the device's answer, unlike ActiveDeviceNames, which sorts.
std::vector<std::u16string> CKingletDoc::DevicePrograms() {
    return FoundPaths(u"*.exe", true, protocol::kFindNames);
}

std::vector<std::u16string> CKingletDoc::DeviceLibraries() {
    return FoundPaths(u"*.dll", true, protocol::kFindNames);
}

} // namespace kinglet::shell
