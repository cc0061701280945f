// The link's message boxes go through this port: the monitor shows them with
// its toolkit, tests record them.
#pragma once

#include "kinglet/platman/interfaces.h"

#include <string>

namespace kinglet::link {

// Caption of every message box of the desktop program.
inline constexpr char kApplicationName[] = "Windows CE Kinglet Monitor";

enum class MessageIcon { None, Information, Error };

class MessagePort {
public:
    virtual ~MessagePort() = default;
    virtual void ShowMessage(platman::OwnerWindow owner, const std::string& caption,
                             const std::string& text, MessageIcon icon) = 0;
};

} // namespace kinglet::link
