// Where the link gets its Platform Manager objects from: the real Platform
// Manager in the program, a fake in tests.
#pragma once

#include "kinglet/platman/interfaces.h"

namespace kinglet::link {

class PlatformManagerFactory {
public:
    virtual ~PlatformManagerFactory() = default;
    virtual platman::Status CreatePlatformManager(platman::IPlatformManager** manager) = 0;
    virtual platman::Status CreatePlatformManagerUI(platman::IPlatformManagerUI** ui) = 0;
};

} // namespace kinglet::link
