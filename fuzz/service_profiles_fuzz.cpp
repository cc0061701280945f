// The emulator's service files of a device profile, which a user may write
// by hand: network.json (the IP helper's adapters and parameters, laid out as
// the platform's records), windows.json (the window tree at boot, and the
// windows of a program started later) and board.json (the board's variables
// and images). The same input is each of the three files; anything wrong must
// come out as ServiceDataError.
#include "kinglet/emulator/services/board/board.h"
#include "kinglet/emulator/services/json_values.h"
#include "kinglet/emulator/services/network/ip_helper_data.h"
#include "kinglet/emulator/services/windows/window_profile.h"
#include "scratch_file.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

namespace {

using namespace kinglet::emulator;

// Fills a buffer of the size the call asks for.
template <class Call> void LayOut(const Call& call) {
    uint32_t size = 0;
    if (call(nullptr, &size) != 111)
        return;
    std::vector<uint8_t> buffer(size);
    if (call(buffer.data(), &size) != 0 || size != buffer.size())
        __builtin_trap();
}

void ReadNetwork(const std::filesystem::path& folder) {
    IpHelperData network;
    try {
        network.load(folder);
    } catch (const ServiceDataError&) {
        return;
    }
    LayOut([&](void* buffer, uint32_t* size) { return network.adaptersInfo(buffer, size); });
    LayOut([&](void* buffer, uint32_t* size) { return network.networkParams(buffer, size); });
    LayOut([&](void* buffer, uint32_t* size) { return network.adaptersAddresses(buffer, size); });
}

void ReadWindows(const std::filesystem::path& file, DeviceLog& log) {
    // Any named process exists, with as many threads as asked for.
    const OwnerResolver owners =
        [](const std::string& process,
           uint32_t thread) -> std::optional<std::pair<uint32_t, uint32_t>> {
        if (process.empty())
            return std::nullopt;
        return std::pair<uint32_t, uint32_t>{0x100 + static_cast<uint32_t>(process.size()),
                                             0x1000 + thread};
    };
    try {
        WindowManager windows(log);
        loadWindowProfile(windows, file, owners);
    } catch (const ServiceDataError&) {
    }
    try {
        WindowManager windows(log);
        loadProgramWindows(windows, file, "shell.exe", owners);
    } catch (const ServiceDataError&) {
    }
}

void ReadBoard(const std::filesystem::path& profileFolder, DeviceLog& log) {
    static PowerManager power(log);
    static const kinglet::fuzz::ScratchFile state("nothing-flashed");
    Board board(log, power, nullptr);
    try {
        board.boot(profileFolder, state.folder());
    } catch (const ServiceDataError&) {
        return;
    }
    (void)board.variables();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static DeviceLog log;
    static kinglet::fuzz::ScratchFile network("network.json");
    static kinglet::fuzz::ScratchFile windows("windows.json");
    static kinglet::fuzz::ScratchFile board("board.json");
    network.Write(data, size);
    windows.Write(data, size);
    board.Write(data, size);
    ReadNetwork(network.folder());
    ReadWindows(windows.path(), log);
    ReadBoard(board.folder(), log);
    return 0;
}
