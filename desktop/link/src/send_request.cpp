/*
 * Puts a request on the device stream as an encoded header followed by its payload, and can wait
 * for a reply of known length. Callers whose reply length varies use the send alone and read the
 * rest themselves.
 */
#include "kinglet/link/device_link.h"
#include "kinglet/link/requests.h"
#include "kinglet/protocol/request_header.h"
#include "link_io.h"

namespace kinglet::link {

bool SendRequest(CDeviceLink* link, uint32_t command, uint32_t param, const void* payload,
                 uint32_t payloadLength) {
    // Groups above the end-of-session group are never sent.
    if (!link || !protocol::DesktopMaySend(command))
        return false;
    const auto header = protocol::RequestHeader{command, param, payloadLength}.Encode();
    if (!detail::WriteExact(link, header.data(), static_cast<uint32_t>(header.size())))
        return false;
    // The header has already announced this length, so a failure here leaves a request half sent.
    if (payload && payloadLength != 0 && !detail::WriteExact(link, payload, payloadLength))
        return false;
    return true;
}

// Nothing is read unless the whole request went out; reply must have room for replyLength bytes.
bool TransactRequest(CDeviceLink* link, uint32_t command, void* reply, uint32_t replyLength,
                     uint32_t param, const void* payload, uint32_t payloadLength) {
    return SendRequest(link, command, param, payload, payloadLength) &&
           detail::ReadExact(link, reply, replyLength);
}

} // namespace kinglet::link
