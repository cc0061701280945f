/*
 * Makes two device requests in turn and gathers their rows in one list: device information, then
 * adapters, then network parameters. Each request stands alone, so when one fails the rows of the
 * other are still returned.
 */
#include "kinglet/tools/system_info_request.h"

#include "kinglet/link/requests.h"
#include "kinglet/tools/network_rows.h"
#include "kinglet/tools/system_info_rows.h"

namespace kinglet::tools {

SystemInformation ReadSystemInformation() {
    SystemInformation information;
    protocol::DeviceInfoRecord record;
    information.deviceInfoArrived = link::DevGetSystemInfo(record.bytes());
    if (information.deviceInfoArrived) {
        AppendDeviceInfoRows(record.view(), information.rows);
    }
    link::NetworkInfo network;
    if (link::DevGetNetworkInfo(network)) {
        AppendAdapterRows(network.adapters, information.rows);
        AppendNetworkParameterRows(network.parameters, information.rows);
    }
    return information;
}

} // namespace kinglet::tools
