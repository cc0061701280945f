// What /proc tells of a process of this machine.
#pragma once

#include <string>
#include <sys/types.h>

namespace kinglet::platman {

// The process's file /proc/PID/NAME, or what of it could be read: empty when
// there is no such process, shorter when it ends meanwhile, never a failure.
std::string ProcessFile(pid_t pid, const char* name);

} // namespace kinglet::platman
