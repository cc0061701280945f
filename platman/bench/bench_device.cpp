// platmanbench.exe: the device end of the stream benchmarks, run by the
// emulated device. It opens the Kinglet stream through CETLSTUB.DLL and serves
// the benchmark's requests (bench_requests.h).
#include "bench_requests.h"
#include "ceapi/entry.h"
#include "ceapi/modules.h"
#include "ceapi/transport.h"

namespace {

struct StreamEnd {
    ceapi::TransportStream* stream;
    int read(void* buffer, uint32_t count) {
        uint32_t got = 0;
        return stream->read(buffer, count, &got);
    }
    int write(const void* buffer, uint32_t count) { return stream->write(buffer, count); }
};

} // namespace

CE_PROGRAM_ENTRY(commandLine) {
    (void)commandLine;
    ceapi::Handle transport = LoadLibraryW(u"CETLSTUB.DLL");
    auto create = transport ? reinterpret_cast<ceapi::CreateStreamRoutine>(
                                  GetProcAddressW(transport, u"CreateStream"))
                            : nullptr;
    const ceapi::Guid kingletStream{
        0x5EE24AFD, 0x3C81, 0x4E3E, {0x8B, 0x05, 0x32, 0xDD, 0x8C, 0xF0, 0xB1, 0x7D}};
    ceapi::TransportStream* stream = create ? create(kingletStream, 0) : nullptr;
    if (!stream)
        return 2;
    StreamEnd end{stream};
    int result = kinglet::platman::bench::ServeRequests(end);
    stream->destroy(1);
    FreeLibrary(transport);
    return result;
}
