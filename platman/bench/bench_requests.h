// The requests of the stream benchmarks, served the same way by the device
// program in the emulator, by a device end in the benchmark's own process and
// by the plain-socket baseline: {u32 operation, u32 a, u32 b}; operation 1
// writes a bytes in writes of b bytes, 2 answers with 4 bytes, 0 ends.
#pragma once

#include <cstdint>
#include <vector>

namespace kinglet::platman::bench {

enum Operation : uint32_t { kEnd = 0, kBulk = 1, kRoundTrip = 2 };

// Serves requests over an end with read(buffer, count) and write(buffer,
// count) returning negative on failure; 0 after kEnd, 1 on a failure.
template <class End> int ServeRequests(End& end) {
    std::vector<uint8_t> data;
    for (;;) {
        uint32_t request[3] = {};
        if (end.read(request, sizeof request) < 0)
            return 1;
        if (request[0] == kEnd)
            return 0;
        if (request[0] == kRoundTrip) {
            uint32_t reply = 0x12345678;
            if (end.write(&reply, 4) < 0)
                return 1;
            continue;
        }
        uint32_t total = request[1], piece = request[2];
        if (piece == 0 || piece > (1u << 20))
            return 1;
        data.assign(piece, 0x5A);
        for (uint32_t sent = 0; sent < total; sent += piece)
            if (end.write(data.data(), piece) < 0)
                return 1;
    }
}

} // namespace kinglet::platman::bench
