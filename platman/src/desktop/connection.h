// The desktop's connection to a device's connection service: one control
// connection for requests, and one further connection per stream.
#pragma once

#include "kinglet/platman/interfaces.h"
#include "wire/message.h"
#include "wire/socket.h"

#include <mutex>
#include <string>

namespace kinglet::platman {

class Connection final : public RefCounted<IConnection> {
public:
    // Connects and presents the token; kAccessDenied for a wrong one, kNotReady
    // while the device is off, kUnreachable when no service answers.
    static Status Open(const Endpoint& endpoint, const std::string& token,
                       IConnection** connection);

    Status GetDeviceInformation(DeviceInformation* information) override;
    Status GetFileInformation(const std::u16string& devicePath,
                              DeviceFileInformation* information) override;
    Status CopyFile(const std::string& pcPath, const std::u16string& devicePath, uint32_t flags,
                    uint32_t reserved) override;
    Status Launch(const std::u16string& devicePath) override;
    Status CreateStream(const Guid& identifier, uint32_t reserved1, uint32_t reserved2,
                        IStream** stream) override;

private:
    Connection(const Endpoint& endpoint, const std::string& token, Socket control);
    ~Connection() override = default;
    // Sends a request and receives its reply; a failed exchange breaks the
    // control connection for good (it may be out of step).
    Status Exchange(wire::Type type, wire::Writer& request, wire::Message* reply);
    Status ReceiveReply(wire::Type type, wire::Message* reply);
    // Exchanges a request whose reply is a status and, when it succeeded, the
    // fields `read(reader)` takes; kInvalidData unless the reply is used up
    // exactly.
    template <class Read> Status Query(wire::Type type, wire::Writer& request, Read read);
    Status SendFileData(int fd, uint64_t size);

    Endpoint m_endpoint;
    std::string m_token;
    std::mutex m_mutex;
    Socket m_control;
    bool m_broken = false;
};

// Opens a connection to the service and presents the token (hello).
Status OpenServiceSocket(const Endpoint& endpoint, const std::string& token, Socket* socket);

} // namespace kinglet::platman
