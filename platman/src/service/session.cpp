#include "service/session.h"

#include "service/device_path.h"
#include "service/stream_rendezvous.h"
#include "wire/token.h"

#include <atomic>
#include <fcntl.h>
#include <unistd.h>

namespace kinglet::platman {
namespace {

constexpr std::chrono::milliseconds kCopyChunkTimeout{30000};
constexpr std::chrono::milliseconds kMaxPairingTimeout{60000};

std::string Narrow(const std::u16string& text) {
    std::string out;
    for (char16_t c : text)
        out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

std::string StatusText(Status status) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(status));
    return text;
}

// A file in the staging folder that is removed again unless kept.
class StagedFile {
public:
    explicit StagedFile(const std::filesystem::path& folder) {
        static std::atomic<unsigned> counter{0};
        m_path = folder /
                 ("copy-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".part");
    }
    ~StagedFile() {
        std::error_code ignored;
        std::filesystem::remove(m_path, ignored);
    }
    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

} // namespace

Session::Session(const SessionContext& context, Socket socket)
    : m_context(context), m_socket(std::move(socket)), m_peer(m_socket.PeerName()) {}

void Session::Log(const std::string& text) {
    m_context.log(m_peer + ": " + text);
}

bool Session::RefuseMalformed(const char* what) {
    Log(std::string("malformed ") + what + " request; connection closed");
    return false;
}

bool Session::Reply(wire::Type type, wire::Writer& reply) {
    return Succeeded(wire::SendReply(m_socket, type, reply));
}

void Session::Run() {
    if (!Authenticate())
        return;
    // Idle desktops stay connected.
    m_socket.SetReceiveDeadline(std::chrono::steady_clock::time_point::max());
    m_socket.SetReceiveTimeout(std::chrono::milliseconds(0));
    for (;;) {
        wire::Message request;
        Status status = wire::Receive(m_socket, &request);
        if (status == kInvalidData) {
            Log("oversized or empty message; connection closed");
            return;
        }
        if (status == kConnectionAborted)
            Log("connection lost in the middle of a message");
        if (Failed(status))
            return; // the desktop went away
        if (!Dispatch(request))
            return;
    }
}

bool Session::Authenticate() {
    // The whole hello must arrive in time, however slowly its bytes trickle in.
    m_socket.SetReceiveDeadline(std::chrono::steady_clock::now() + m_context.helloTimeout);
    wire::Message hello;
    if (Failed(wire::Receive(m_socket, &hello)) ||
        hello.type != static_cast<uint16_t>(wire::Type::Hello)) {
        Log("no hello; connection closed");
        return false;
    }
    wire::Reader in(hello.payload);
    uint32_t magic = in.U32();
    uint16_t version = in.U16();
    uint16_t tokenLength = in.U16();
    std::string token(tokenLength <= wire::kMaxTokenBytes ? tokenLength : 0, '\0');
    if (tokenLength > wire::kMaxTokenBytes || !in.Bytes(token.data(), token.size()) ||
        !in.Complete() || magic != wire::kMagic)
        return RefuseMalformed("hello");
    Status status = kOk;
    if (version != wire::kVersion) {
        status = kVersionMismatch;
        Log("protocol version " + std::to_string(version) + " refused");
    } else if (!TokensEqual(token, m_context.token)) {
        status = kAccessDenied;
        Log("wrong access token; connection refused");
    } else if (!m_context.device.Reachable()) {
        status = kNotReady;
        Log("device is off or rebooting; connection refused");
    } else if (m_context.admit && !m_context.admit()) {
        status = kBusy;
        Log("too many sessions; connection refused");
    }
    wire::Writer reply;
    reply.I32(status).U16(wire::kVersion);
    return Reply(wire::Type::Hello, reply) && Succeeded(status);
}

bool Session::Dispatch(const wire::Message& request) {
    wire::Reader in(request.payload);
    switch (static_cast<wire::Type>(request.type)) {
    case wire::Type::DeviceInformation:
        return HandleDeviceInformation(in);
    case wire::Type::FileInformation:
        return HandleFileInformation(in);
    case wire::Type::CopyBegin:
        return HandleCopy(in);
    case wire::Type::Launch:
        return HandleLaunch(in);
    case wire::Type::OpenStream:
        return HandleOpenStream(in);
    default:
        Log("unknown request type " + std::to_string(request.type) + "; connection closed");
        return false;
    }
}

bool Session::HandleDeviceInformation(wire::Reader& in) {
    if (!in.Complete())
        return RefuseMalformed("device information");
    wire::Writer reply;
    if (!m_context.device.Reachable()) {
        reply.I32(kNotReady);
    } else {
        DeviceInformation info = m_context.device.Information();
        reply.I32(kOk)
            .U32(info.processorArchitecture)
            .U32(info.processorType)
            .U32(info.processorLevel)
            .U16(info.osMajor)
            .U16(info.osMinor);
    }
    return Reply(wire::Type::DeviceInformation, reply);
}

bool Session::HandleFileInformation(wire::Reader& in) {
    std::u16string path = in.Text();
    if (!in.Complete())
        return RefuseMalformed("file information");
    wire::Writer reply;
    std::optional<DeviceFileInformation> info;
    if (!m_context.device.Reachable()) {
        reply.I32(kNotReady);
    } else if (!IsConfinedDevicePath(path)) {
        Log("file information of '" + Narrow(path) + "' refused: not a device path");
        reply.I32(kAccessDenied);
    } else if (!(info = m_context.device.FileInformation(path))) {
        reply.I32(kFileNotFound);
    } else {
        reply.I32(kOk).U64(info->size).U64(info->lastWriteTime).U32(info->attributes);
    }
    return Reply(wire::Type::FileInformation, reply);
}

bool Session::HandleLaunch(wire::Reader& in) {
    std::u16string path = in.Text();
    if (!in.Complete())
        return RefuseMalformed("launch");
    Status status = kOk;
    uint32_t processId = 0;
    if (!m_context.device.Reachable()) {
        status = kNotReady;
    } else if (!IsConfinedDevicePath(path)) {
        status = kAccessDenied;
    } else {
        status = m_context.device.Launch(path, &processId);
    }
    if (Failed(status))
        Log("launch of '" + Narrow(path) + "' failed: " + StatusText(status));
    wire::Writer reply;
    reply.I32(status).U32(processId);
    return Reply(wire::Type::Launch, reply);
}

bool Session::HandleOpenStream(wire::Reader& in) {
    Guid identifier = in.Identifier();
    uint32_t timeoutMs = in.U32();
    if (!in.Complete())
        return RefuseMalformed("open stream");
    std::chrono::milliseconds timeout = m_context.pairingTimeout;
    if (timeoutMs != 0)
        timeout = std::min(std::chrono::milliseconds(timeoutMs), kMaxPairingTimeout);
    Status status = DeviceRendezvous().OfferDesktopEnd(identifier, std::move(m_socket), timeout);
    if (Failed(status))
        Log("stream " + FormatGuid(identifier) + " found no device end: " + StatusText(status));
    return false; // the socket now belongs to the stream, or was answered and dropped
}

bool Session::HandleCopy(wire::Reader& in) {
    uint32_t flags = in.U32();
    DeviceFileInformation info;
    info.size = in.U64();
    info.lastWriteTime = in.U64();
    info.attributes = in.U32();
    std::u16string path = in.Text();
    if (!in.Complete())
        return RefuseMalformed("copy");

    Status status = kOk;
    if (!m_context.device.Reachable()) {
        status = kNotReady;
    } else if (!IsConfinedDevicePath(path)) {
        status = kAccessDenied;
    } else if (info.size > wire::kMaxCopyBytes) {
        status = kInvalidData;
    } else if (!(flags & 1) && m_context.device.FileInformation(path)) {
        status = kFileExists;
    }
    wire::Writer ready;
    ready.I32(status);
    if (Failed(status)) {
        Log("copy to '" + Narrow(path) + "' refused: " + StatusText(status));
        return Reply(wire::Type::CopyBegin, ready);
    }
    if (!Reply(wire::Type::CopyBegin, ready))
        return false;

    StagedFile staged(m_context.stagingFolder);
    status = ReceiveCopyData(info.size, staged.path());
    if (status == kConnectionAborted) {
        Log("copy to '" + Narrow(path) + "' abandoned: " + StatusText(status));
        return false; // out of step with the desktop: nothing was stored
    }
    if (Succeeded(status))
        status = m_context.device.StoreFile(path, staged.path(), info, (flags & 1) != 0);
    if (Failed(status))
        Log("copy to '" + Narrow(path) + "' failed: " + StatusText(status));
    wire::Writer done;
    done.I32(status);
    return Reply(wire::Type::CopyEnd, done);
}

// Receives the data chunks and the end marker of a copy into file. A copy
// that ends short is kInvalidData; kConnectionAborted means the connection is
// out of step (or gone) and must be closed.
Status Session::ReceiveCopyData(uint64_t size, const std::filesystem::path& file) {
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    bool writable = fd >= 0;
    uint64_t received = 0;
    m_socket.SetReceiveTimeout(kCopyChunkTimeout);
    Status status = kOk;
    for (;;) {
        wire::Message chunk;
        if (Failed(wire::Receive(m_socket, &chunk))) {
            status = kConnectionAborted;
            break;
        }
        if (chunk.type == static_cast<uint16_t>(wire::Type::CopyEnd) && chunk.payload.empty()) {
            status = received == size ? kOk : kInvalidData;
            break;
        }
        if (chunk.type != static_cast<uint16_t>(wire::Type::CopyData) ||
            chunk.payload.size() > size - received) {
            status = kConnectionAborted; // out of step with the desktop
            break;
        }
        received += chunk.payload.size();
        if (writable)
            writable = ::write(fd, chunk.payload.data(), chunk.payload.size()) ==
                       static_cast<ssize_t>(chunk.payload.size());
    }
    m_socket.SetReceiveTimeout(std::chrono::milliseconds(0));
    if (fd >= 0)
        writable = ::close(fd) == 0 && writable;
    if (Succeeded(status) && !writable)
        return kFail; // staging folder full or missing
    return status;
}

} // namespace kinglet::platman
