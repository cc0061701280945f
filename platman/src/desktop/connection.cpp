#include "desktop/connection.h"

#include "desktop/stream.h"
#include "kinglet/platman/service_connection.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace kinglet::platman {
namespace {

// The connect limit is short because it covers only reaching the service; the reply limit leaves
// room for a device that is slow to carry out a request.
constexpr std::chrono::milliseconds kConnectTimeout{5000};
constexpr std::chrono::milliseconds kReplyTimeout{30000};
// Longer than any pairing wait the service allows.
constexpr std::chrono::milliseconds kStreamReplyTimeout{65000};

// 100 ns units since 1601 from a host modification time.
uint64_t FileTimeOf(const struct stat& info) {
    // The two epochs lie 11644473600 seconds apart, and a second holds 10000000 units of 100 ns. A
    // file stamped at the start of 1970 therefore gives 116444736000000000.
    constexpr uint64_t kSecondsFrom1601To1970 = 11644473600ull;
    return (static_cast<uint64_t>(info.st_mtim.tv_sec) + kSecondsFrom1601To1970) * 10000000ull +
           static_cast<uint64_t>(info.st_mtim.tv_nsec) / 100;
}

// Closes the descriptor on whichever return path CopyFile takes; a negative value from a failed
// open is held but not closed.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int get() const { return m_fd; }

private:
    int m_fd;
};

} // namespace

Status OpenServiceSocket(const Endpoint& endpoint, const std::string& token, Socket* socket) {
    // The token's length travels in 16 bits, and an empty or oversized token is refused before a
    // connection is made.
    if (token.empty() || token.size() > wire::kMaxTokenBytes)
        return kAccessDenied;
    Socket s;
    if (Status status = Socket::Connect(endpoint, kConnectTimeout, &s); Failed(status))
        return status;
    s.SetReceiveTimeout(kReplyTimeout);
    wire::Writer hello;
    hello.U32(wire::kMagic)
        .U16(wire::kVersion)
        .U16(static_cast<uint16_t>(token.size()))
        .Bytes(token.data(), token.size());
    wire::Message reply;
    Status status = wire::Send(s, wire::Type::Hello, hello);
    if (Succeeded(status))
        status = wire::Receive(s, &reply);
    if (Failed(status))
        return status;
    wire::Reader in(reply.payload);
    Status answered = in.I32();
    in.U16(); // the service's version
    // The shape of the reply is checked before its status is believed, so a garbled answer is
    // reported as kInvalidData and not as whatever number its first bytes form. The caller's
    // socket is assigned only after the service has accepted the token.
    if (reply.type != (static_cast<uint16_t>(wire::Type::Hello) | wire::kReplyBit) ||
        !in.Complete())
        return kInvalidData;
    if (Failed(answered))
        return answered;
    *socket = std::move(s);
    return kOk;
}

Status Connection::Open(const Endpoint& endpoint, const std::string& token,
                        IConnection** connection) {
    if (!connection)
        return kPointer;
    *connection = nullptr;
    Socket control;
    if (Status status = OpenServiceSocket(endpoint, token, &control); Failed(status))
        return status;
    *connection = new Connection(endpoint, token, std::move(control));
    return kOk;
}

Status OpenServiceConnection(const std::string& address, const std::string& token,
                             IConnection** connection) {
    Endpoint endpoint;
    if (!ParseEndpoint(address, &endpoint))
        return kInvalidArgument;
    return Connection::Open(endpoint, token, connection);
}

// The endpoint and token are kept because CreateStream has to repeat the connect and hello for its
// own socket.
Connection::Connection(const Endpoint& endpoint, const std::string& token, Socket control)
    : m_endpoint(endpoint), m_token(token), m_control(std::move(control)) {}

// A reply must carry the request's type with the reply bit set. Once one is lost or mismatched,
// later replies could be paired with the wrong request, so the connection is marked broken. The
// caller must hold m_mutex, as it must for Exchange.
Status Connection::ReceiveReply(wire::Type type, wire::Message* reply) {
    Status status = wire::Receive(m_control, reply);
    if (Succeeded(status) && reply->type != (static_cast<uint16_t>(type) | wire::kReplyBit))
        status = kInvalidData;
    if (Failed(status))
        m_broken = true;
    return status;
}

Status Connection::Exchange(wire::Type type, wire::Writer& request, wire::Message* reply) {
    if (m_broken)
        return kConnectionAborted;
    if (Status status = wire::Send(m_control, type, request); Failed(status)) {
        m_broken = true;
        return status;
    }
    return ReceiveReply(type, reply);
}

template <class Read> Status Connection::Query(wire::Type type, wire::Writer& request, Read read) {
    wire::Message reply;
    if (Status status = Exchange(type, request, &reply); Failed(status))
        return status;
    wire::Reader in(reply.payload);
    Status status = in.I32();
    if (Failed(status))
        return in.Complete() ? status : kInvalidData;
    read(in);
    return in.Complete() ? kOk : kInvalidData;
}

Status Connection::GetDeviceInformation(DeviceInformation* information) {
    if (!information)
        return kPointer;
    std::lock_guard lock(m_mutex);
    wire::Writer request;
    DeviceInformation got;
    Status status = Query(wire::Type::DeviceInformation, request, [&](wire::Reader& in) {
        got.processorArchitecture = in.U32();
        got.processorType = in.U32();
        got.processorLevel = in.U32();
        got.osMajor = in.U16();
        got.osMinor = in.U16();
    });
    if (status == kOk)
        *information = got;
    return status;
}

Status Connection::GetFileInformation(const std::u16string& devicePath,
                                      DeviceFileInformation* information) {
    if (devicePath.size() > wire::kMaxPathChars)
        return kInvalidArgument;
    std::lock_guard lock(m_mutex);
    wire::Writer request;
    request.Text(devicePath);
    DeviceFileInformation got;
    Status status = Query(wire::Type::FileInformation, request, [&](wire::Reader& in) {
        got.size = in.U64();
        got.lastWriteTime = in.U64();
        got.attributes = in.U32();
    });
    if (status == kOk && information)
        *information = got;
    return status;
}

Status Connection::SendFileData(int fd, uint64_t size) {
    std::vector<uint8_t> chunk(wire::kMaxChunkBytes);
    uint64_t sent = 0;
    while (sent < size) {
        // Reading is capped at what remains of the announced size, so a file that grows during the
        // copy is still sent at its original length.
        ssize_t got = ::read(fd, chunk.data(),
                             static_cast<size_t>(std::min<uint64_t>(chunk.size(), size - sent)));
        if (got <= 0)
            break; // the file shrank or failed: the service sees a short copy
        // The vector is the message payload, so it is cut to the bytes actually read and restored
        // to full size before the next read. If reads fill the buffer, a file of two and a half
        // chunks goes out as three CopyData messages; an empty file goes out as CopyEnd alone.
        chunk.resize(static_cast<size_t>(got));
        if (Status status =
                wire::Send(m_control, static_cast<uint16_t>(wire::Type::CopyData), chunk);
            Failed(status)) {
            m_broken = true;
            return status;
        }
        chunk.resize(wire::kMaxChunkBytes);
        sent += static_cast<uint64_t>(got);
    }
    Status status = wire::Send(m_control, static_cast<uint16_t>(wire::Type::CopyEnd), {});
    if (Failed(status))
        m_broken = true;
    return status;
}

Status Connection::CopyFile(const std::string& pcPath, const std::u16string& devicePath,
                            uint32_t flags, uint32_t /*reserved*/) {
    if (devicePath.size() > wire::kMaxPathChars)
        return kInvalidArgument;
    FileDescriptor file(::open(pcPath.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat info {};
    // A folder or other non-regular file is reported in the same way as a file that cannot be
    // opened.
    if (file.get() < 0 || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode))
        return kPathNotFound;
    // The lock spans the whole copy. Another request sent between the chunks would land in the
    // middle of the data.
    std::lock_guard lock(m_mutex);
    wire::Writer begin;
    begin.U32(flags & kCopyOverwrite)
        .U64(static_cast<uint64_t>(info.st_size))
        .U64(FileTimeOf(info))
        .U32(0)
        .Text(devicePath);
    wire::Message reply;
    if (Status status = Exchange(wire::Type::CopyBegin, begin, &reply); Failed(status))
        return status;
    wire::Reader ready(reply.payload);
    Status status = ready.I32();
    if (!ready.Complete())
        return kInvalidData;
    if (Failed(status))
        return status;
    // Data is sent only after the service has agreed to CopyBegin. The chunks themselves get no
    // reply; the one read after CopyEnd gives the outcome of the whole copy.
    if (status = SendFileData(file.get(), static_cast<uint64_t>(info.st_size)); Failed(status))
        return status;
    if (status = ReceiveReply(wire::Type::CopyEnd, &reply); Failed(status))
        return status;
    wire::Reader done(reply.payload);
    status = done.I32();
    return done.Complete() ? status : kInvalidData;
}

Status Connection::Launch(const std::u16string& devicePath) {
    if (devicePath.size() > wire::kMaxPathChars)
        return kInvalidArgument;
    std::lock_guard lock(m_mutex);
    wire::Writer request;
    request.Text(devicePath);
    wire::Message reply;
    if (Status status = Exchange(wire::Type::Launch, request, &reply); Failed(status))
        return status;
    wire::Reader in(reply.payload);
    Status status = in.I32();
    // The process id is read so that the payload counts as complete, and then dropped.
    in.U32(); // process id
    return in.Complete() ? status : kInvalidData;
}

Status Connection::CreateStream(const Guid& identifier, uint32_t, uint32_t, IStream** stream) {
    if (!stream)
        return kPointer;
    *stream = nullptr;
    // A stream has its own socket, so this needs neither m_mutex nor a working control connection,
    // and a long wait here does not hold up other requests.
    Socket socket;
    if (Status status = OpenServiceSocket(m_endpoint, m_token, &socket); Failed(status))
        return status;
    socket.SetReceiveTimeout(kStreamReplyTimeout);
    wire::Writer request;
    request.Identifier(identifier).U32(0);
    wire::Message reply;
    Status status = wire::Send(socket, wire::Type::OpenStream, request);
    if (Succeeded(status))
        status = wire::Receive(socket, &reply);
    if (Failed(status))
        return status;
    wire::Reader in(reply.payload);
    Status answered = in.I32();
    if (reply.type != (static_cast<uint16_t>(wire::Type::OpenStream) | wire::kReplyBit) ||
        !in.Complete())
        return kInvalidData;
    if (Failed(answered))
        return answered;
    // The long limit was meant for the opening reply; it is replaced before Stream takes over the
    // socket.
    socket.SetReceiveTimeout(std::chrono::milliseconds(0));
    *stream = new Stream(std::move(socket));
    return kOk;
}

} // namespace kinglet::platman
