/*
 * Keeps the parts of one device link and moves raw bytes over its stream. The stream decides the
 * state: without it the link counts as unconnected, and Read and Write fail at once. A failed
 * transfer closes the whole link through Disconnect, so the link may be gone after any Read or
 * Write.
 */
#include "kinglet/link/device_link.h"

#include "kinglet/link/requests.h"
#include "kinglet/protocol/command_catalogue.h"

namespace kinglet::link {

using platman::Failed;
using platman::Status;

CDeviceLink::CDeviceLink(platman::OwnerWindow owner) : m_ownerWindow(owner) {}

CDeviceLink::~CDeviceLink() {
    // Released in reverse order of creation, as the stream was made by the connection.
    m_stream = {};
    m_connection = {};
    m_platformManager = {};
    m_deviceName.clear();
}

bool CDeviceLink::IsConnected() {
    if (m_stream)
        return true;
    m_connection = {};
    return false;
}

Status CDeviceLink::Write(const void* buffer, uint32_t byteCount, uint32_t* bytesWritten) {
    *bytesWritten = 0;
    if (!m_stream)
        return platman::kFail;
    const Status status = m_stream->Send(byteCount, buffer, bytesWritten);
    if (Failed(status))
        Disconnect(false);
    return status;
}

Status CDeviceLink::Read(void* buffer, uint32_t byteCount, uint32_t* bytesRead) {
    *bytesRead = 0;
    if (!m_stream)
        return platman::kFail;
    // The byte count is offered to PrepareReceive first; if that fails, Receive is skipped and
    // bytesRead stays 0.
    uint32_t pending = byteCount;
    Status status = m_stream->PrepareReceive(&pending);
    if (!Failed(status))
        status = m_stream->Receive(byteCount, buffer, bytesRead);
    if (status == platman::kTimeout)
        ShowMessage(kDeviceSilentText, MessageIcon::Error);
    if (Failed(status))
        Disconnect(false);
    return status;
}

// Failed transfers pass false, so no further request is sent over a broken stream.
void CDeviceLink::Disconnect(bool sendEndSession) {
    // The end-of-session request goes to this link's own agent: it is the one
    // being closed, whichever document is active.
    if (m_stream && sendEndSession)
        SendRequest(this, protocol::CMD_END_SESSION, 0, nullptr, 0);
    // A failed send above has already closed the stream.
    if (m_stream) {
        m_stream->Close();
        m_stream = {};
    }
    m_connection = {};
    m_platformManager = {};
    m_deviceName.clear();
}

void CDeviceLink::ShowMessage(const std::string& text, MessageIcon icon) {
    if (m_messages)
        m_messages->ShowMessage(m_ownerWindow, kApplicationName, text, icon);
}

} // namespace kinglet::link
