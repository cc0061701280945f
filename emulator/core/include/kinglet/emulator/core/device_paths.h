#pragma once
// Device paths ("\windows\toolhelp.dll"): "\" is the root, backslashes (or
// slashes) separate. The object store resolves them to host files.

#include <string>
#include <string_view>

namespace kinglet::device {

bool isAbsoluteDevicePath(std::u16string_view path);
// An absolute path without "." or ".." components: the only form the loader
// opens, so that no path climbs out of the store.
bool isPlainDevicePath(std::u16string_view path);
// "\windows" for "\windows\app.exe", "\" for "\app.exe".
std::u16string deviceFolderOf(std::u16string_view path);
// "app.exe" for "\windows\app.exe".
std::u16string_view deviceFileNameOf(std::u16string_view path);
// folder + "\" + name, without doubling the root's backslash.
std::u16string joinDevicePath(std::u16string_view folder, std::u16string_view name);

} // namespace kinglet::device
