// CMD_READ_PHYSICAL: a physical range mapped read-only and sent in pieces of
// 65,536 bytes after the u32 piece size.
#include "ceapi/memory.h"
#include "command_handlers.h"
#include "payload.h"
#include "stream_io.h"

#include <algorithm>
#include <vector>

namespace kinglet::agent {
namespace {

constexpr uint32_t kPieceSize = 65536;

} // namespace

int HandleReadPhysical(AgentSession& session, uint32_t param, const uint8_t* payload) {
    const uint32_t size = payload != nullptr ? PayloadU32(payload, 0) : 0;
    ceapi::Address view =
        size != 0 ? VirtualAlloc(0, size, ceapi::kMemReserve, ceapi::kPageNoAccess) : 0;
    const bool mapped = view != 0 && VirtualCopy(view, param >> 8, size,
                                                 ceapi::kPageReadOnly | ceapi::kPageNoCache |
                                                     ceapi::kPagePhysical) != 0;
    int result = 1;
    if (!mapped || !WriteU32(*session.stream, kPieceSize)) {
        WriteU32(*session.stream, 0);
    } else {
        std::vector<uint8_t> piece(std::min(size, kPieceSize));
        for (uint32_t done = 0; done < size;) {
            const uint32_t count = std::min(size - done, kPieceSize);
            // The desktop counts on every announced byte: a piece that cannot
            // be read ends the session rather than leave it waiting.
            if (CeCopyFromDevice(piece.data(), view + done, count) == 0) {
                result = 0;
                break;
            }
            if (!WriteBytes(*session.stream, piece.data(), count)) {
                break;
            }
            done += count;
        }
    }
    if (view != 0) {
        VirtualFree(view, 0, ceapi::kMemRelease);
    }
    return result;
}

} // namespace kinglet::agent
