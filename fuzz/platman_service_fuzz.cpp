// The device end of the platman wire protocol: one desktop connection's bytes
// (hello, then requests) read and answered by a connection service session.
#include "platman_frames.h"
#include "scratch_file.h"
#include "service/session.h"
#include "wire/socket.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <thread>

namespace {

using namespace kinglet::platman;

// A device that knows one file and takes every copy and launch.
class FakeDevice final : public DeviceFacade {
public:
    DeviceInformation Information() override { return {5, 2577, 4, 5, 0}; }
    bool Reachable() override { return true; }
    std::optional<DeviceFileInformation> FileInformation(const std::u16string& path) override {
        if (path == u"\\windows\\kingletagent.exe")
            return DeviceFileInformation{1024, 0x01D0000000000000ull, 0x20};
        return std::nullopt;
    }
    Status StoreFile(const std::u16string&, const std::filesystem::path& received,
                     const DeviceFileInformation& information, bool) override {
        // The service hands over only complete copies.
        std::error_code error;
        if (std::filesystem::file_size(received, error) != information.size)
            __builtin_trap();
        return kOk;
    }
    Status Launch(const std::u16string&, uint32_t* processId) override {
        *processId = 0x42;
        return kOk;
    }
};

// The session's staging folder, made once and removed at exit.
const std::filesystem::path& StagingFolder() {
    static const kinglet::fuzz::ScratchFile staging("copy");
    return staging.folder();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A stream request waits for its device end to appear; that wait is no
    // parsing, so the input stops before the first one.
    size = kinglet::fuzz::BytesBeforeFrameOfType(data, size, 8);

    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        return 0;
    Socket desktop(ends[0]);
    std::thread peer([&desktop, data, size] {
        desktop.SendAll(data, size);
        ::shutdown(desktop.fd(), SHUT_WR);
        char replies[4096];
        while (desktop.ReceiveSome(replies, sizeof replies) > 0) {
        }
    });

    static FakeDevice device;
    static const std::string token = "fuzz-token";
    static const std::function<void(std::string_view)> log = [](std::string_view) {};
    const SessionContext context{
        device,          token, std::chrono::milliseconds(1), std::chrono::milliseconds(1000),
        StagingFolder(), log};
    {
        Session session(context, Socket(ends[1]));
        session.Run();
    } // the session's socket closes here, which ends the peer's drain
    peer.join();
    return 0;
}
