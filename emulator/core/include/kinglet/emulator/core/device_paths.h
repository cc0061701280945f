#pragma once
// Device paths ("\windows\toolhelp.dll") over the host folder that holds the
// device's object store: "\" is the root, backslashes separate, names match
// without regard to case.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kinglet::device {

// The host file or folder of an absolute device path, or nothing when some
// component does not exist (or would leave the root: "." and ".." are refused).
std::optional<std::filesystem::path> hostPathOf(const std::filesystem::path& root,
                                                std::u16string_view devicePath);

bool isAbsoluteDevicePath(std::u16string_view path);
// "\windows" for "\windows\app.exe", "\" for "\app.exe".
std::u16string deviceFolderOf(std::u16string_view path);
// "app.exe" for "\windows\app.exe".
std::u16string_view deviceFileNameOf(std::u16string_view path);
// folder + "\" + name, without doubling the root's backslash.
std::u16string joinDevicePath(std::u16string_view folder, std::u16string_view name);

}  // namespace kinglet::device
