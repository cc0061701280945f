#include "kinglet/emulator/core/device_paths.h"

#include <system_error>

#include "kinglet/emulator/core/device_text.h"

namespace kinglet::device {

namespace fs = std::filesystem;

bool isAbsoluteDevicePath(std::u16string_view path) {
  return !path.empty() && (path[0] == u'\\' || path[0] == u'/');
}

std::u16string deviceFolderOf(std::u16string_view path) {
  const size_t cut = path.find_last_of(u"\\/");
  if (cut == std::u16string_view::npos || cut == 0) return u"\\";
  return std::u16string(path.substr(0, cut));
}

std::u16string_view deviceFileNameOf(std::u16string_view path) {
  const size_t cut = path.find_last_of(u"\\/");
  return cut == std::u16string_view::npos ? path : path.substr(cut + 1);
}

std::u16string joinDevicePath(std::u16string_view folder, std::u16string_view name) {
  std::u16string out(folder);
  if (out.empty() || (out.back() != u'\\' && out.back() != u'/')) out += u'\\';
  out += name;
  return out;
}

std::optional<fs::path> hostPathOf(const fs::path& root, std::u16string_view devicePath) {
  if (!isAbsoluteDevicePath(devicePath)) return std::nullopt;
  fs::path current = root;
  size_t at = 0;
  while (at < devicePath.size()) {
    while (at < devicePath.size() && (devicePath[at] == u'\\' || devicePath[at] == u'/')) ++at;
    if (at >= devicePath.size()) break;
    size_t end = devicePath.find_first_of(u"\\/", at);
    if (end == std::u16string_view::npos) end = devicePath.size();
    const std::u16string_view component = devicePath.substr(at, end - at);
    at = end;
    if (component == u"." || component == u"..") return std::nullopt;
    std::error_code failed;
    std::optional<fs::path> match;
    for (fs::directory_iterator it(current, failed), last; !failed && it != last;
         it.increment(failed)) {
      if (equalsFolded(toUtf16(it->path().filename().string()), component)) {
        match = it->path();
        break;
      }
    }
    if (!match) return std::nullopt;
    current = *match;
  }
  return current;
}

}  // namespace kinglet::device
