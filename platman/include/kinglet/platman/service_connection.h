// A desktop connection opened straight to a connection service, without the
// catalogue or the device store: for programs that start the service
// themselves (benchmarks and in-process devices).
#pragma once

#include "kinglet/platman/interfaces.h"
#include "kinglet/platman/status.h"

#include <string>

namespace kinglet::platman {

// Connects to the service at `address` ("host:port") and presents the token;
// kInvalidArgument for an address that does not parse.
Status OpenServiceConnection(const std::string& address, const std::string& token,
                             IConnection** connection);

} // namespace kinglet::platman
