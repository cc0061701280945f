// The rows of the System Information dialog that come from the network reply:
// one group per adapter record, then the network parameters.
#pragma once

#include "kinglet/tools/name_value_rows.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

namespace kinglet::tools {

// The adapter records are taken one after another in the block: the next at
// the following record position while the current record's link is not zero
// and the whole record lies inside the block. The links themselves are device
// addresses and are never followed.
void AppendAdapterRows(std::span<const std::byte> adapters, NameValueRows& rows);
// Nothing when the block is shorter than the parameters record.
void AppendNetworkParameterRows(std::span<const std::byte> parameters, NameValueRows& rows);

// Seconds since 1 January 1970 as the PC's local time,
// "year/month/day, hour:minute:second.millisecond" without leading zeros.
std::string LeaseTimeText(uint32_t secondsSince1970);

} // namespace kinglet::tools
