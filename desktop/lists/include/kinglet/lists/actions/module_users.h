#pragma once

#include <cstdint>
#include <kinglet/lists/list_link.h>
#include <string>

// "Loaded by...": the processes that have a module loaded.
namespace kinglet::lists::actions {

// Asks the device for the users of a module (its module id) and reads the
// process entries until the end record or a failed read. One line
// "<%08X>: name\n" per process, in ascending process id; empty when no
// process has the module loaded or the request failed.
std::string ModuleUsersText(IListLink& link, uint32_t moduleId);

} // namespace kinglet::lists::actions
