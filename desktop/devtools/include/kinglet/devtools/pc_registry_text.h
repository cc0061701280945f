// Registry text, the form in which a user describes the PC's registry and in
// which the PC registry file is kept: the Windows registry editor's export
// format.
//
//   Windows Registry Editor Version 5.00        (or REGEDIT4; optional)
//   ; a comment
//   [HKEY_CURRENT_USER\Software\Microsoft\CEStudio\4.0\evc\Tools]
//   "MenuName#0"="Remote Zoomin"                 a string value
//   @="the unnamed value"
//   "Count"=dword:00000003                       a DWORD, 1 to 8 hex digits
//   "Blob"=hex:01,02,ff                          binary; hex(N): for type N,
//   "Paths"=hex(7):41,00,00,00,00,00               continued after a trailing "\"
//   "Gone"=-                                     deletes the value
//   [-HKEY_CURRENT_USER\Software\Old]            deletes the key and its subkeys
//
// Roots: HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_USERS,
// HKEY_CURRENT_CONFIG, or HKCR, HKCU, HKLM, HKU, HKCC. Inside quotes "\\" is a
// backslash and "\"" a quote. Spaces around "=" are allowed. "hex(1):" bytes
// are a string value in UTF-16LE and are kept as its text.
#pragma once

#include "kinglet/devtools/pc_registry.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kinglet::devtools {

struct RegistryTextError {
    size_t line = 0; // 1-based
    std::string message;
};

// The text of a registry file as UTF-8: UTF-16LE when it starts with its byte
// order mark (as the registry editor writes it), UTF-8 when it is valid UTF-8
// (a byte order mark is dropped), Windows-1252 otherwise (REGEDIT4 files).
std::string DecodeRegistryFile(std::string_view bytes);

// Applies registry text (UTF-8) to the registry: keys are created, values set,
// deletions done, in the order written. Lines that cannot be read are listed
// and skipped.
std::vector<RegistryTextError> ApplyRegistryText(std::string_view text, PcRegistry& registry);

// The whole registry as text that ApplyRegistryText reads back to the same
// registry: the header, then the keys, parents before children, each with its
// values in their order; a key without values appears only when it has no
// subkeys (its subkeys' lines create it).
std::string WriteRegistryText(const PcRegistry& registry);

std::optional<RegistryRoot> ParseRegistryRoot(std::string_view name);
std::string_view RegistryRootName(RegistryRoot root);

} // namespace kinglet::devtools
