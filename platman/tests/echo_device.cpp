// platmanecho.exe: a small device program for the end-to-end tests. It opens
// the Kinglet stream through CETLSTUB.DLL and answers each message (a u32
// byte count, then the bytes) with the same bytes, until a count of 0 or a
// failed read; a count of 0xFFFFFFFF makes it end at once without closing
// its stream. Its exit code says how it ended: 0 a count of 0, 1 a failed
// read, 2 no transport, 3 no stream, 4 left without closing.
#include "ceapi/entry.h"
#include "ceapi/modules.h"
#include "ceapi/transport.h"

#include <cstdint>
#include <vector>

namespace {

constexpr uint32_t kMaxMessage = 1u << 20;
constexpr uint32_t kLeaveWithoutClosing = 0xFFFFFFFF;

int Serve(ceapi::TransportStream* stream) {
    std::vector<uint8_t> buffer;
    for (;;) {
        uint32_t count = 0, got = 0;
        if (stream->read(&count, 4, &got) < 0)
            return 1;
        if (count == 0)
            return 0;
        if (count == kLeaveWithoutClosing)
            return 4;
        if (count > kMaxMessage)
            return 1;
        buffer.resize(count);
        if (stream->read(buffer.data(), count, &got) < 0)
            return 1;
        if (stream->write(buffer.data(), count) < 0)
            return 1;
    }
}

} // namespace

CE_PROGRAM_ENTRY(commandLine) {
    (void)commandLine;
    ceapi::Handle transport = LoadLibraryW(u"CETLSTUB.DLL");
    if (!transport)
        return 2;
    auto create =
        reinterpret_cast<ceapi::CreateStreamRoutine>(GetProcAddressW(transport, u"CreateStream"));
    // {5EE24AFD-3C81-4E3E-8B05-32DD8CF0B17D}
    const ceapi::Guid kingletStream{
        0x5EE24AFD, 0x3C81, 0x4E3E, {0x8B, 0x05, 0x32, 0xDD, 0x8C, 0xF0, 0xB1, 0x7D}};
    ceapi::TransportStream* stream = create ? create(kingletStream, 0) : nullptr;
    if (!stream) {
        FreeLibrary(transport);
        return 3;
    }
    int result = Serve(stream);
    if (result == 4)
        return result; // the device's transport must notice
    stream->close();
    stream->destroy(1);
    FreeLibrary(transport);
    return result;
}
