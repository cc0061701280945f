// Fills the System Information rows from the connected device.
#pragma once

#include "kinglet/tools/name_value_rows.h"

namespace kinglet::tools {

struct SystemInformation {
    NameValueRows rows;
    bool deviceInfoArrived = false; // the device information record came whole
};

// Asks for the device information record and then the network configuration.
// A record that does not arrive whole gives none of its rows; the network is
// still asked for, and a block of it that did not arrive gives no rows.
SystemInformation ReadSystemInformation();

} // namespace kinglet::tools
