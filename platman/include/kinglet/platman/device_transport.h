// The device side of the streams, as the transport stub CETLSTUB.DLL reaches
// it: plain C entries of the connection service library, bound when the
// emulated device loads the stub. One connection service runs per device process.
#pragma once

#include <cstdint>

extern "C" {

struct KingletDeviceStream;

// Opens the device's end of the stream with this 16-byte identifier, pairing
// it with the desktop's end (which may come before or after). Null when no
// partner came within the service's pairing time or no service runs.
__attribute__((visibility("default"))) KingletDeviceStream*
KingletTransportOpen(const uint8_t identifier[16]);
// Records the device process that owns the stream: when that process ends
// (see platman::EndStreamsOfProcess) the stream breaks, as a device's
// transport closes the streams of a program that is gone.
__attribute__((visibility("default"))) void KingletTransportSetOwner(KingletDeviceStream* stream,
                                                                     uint32_t processId);
// Buffers and sends the bytes; negative on failure.
__attribute__((visibility("default"))) int32_t
KingletTransportWrite(KingletDeviceStream* stream, const void* buffer, uint32_t byteCount);
// Sends pending bytes, then delivers exactly byteCount bytes; negative on failure.
__attribute__((visibility("default"))) int32_t KingletTransportRead(KingletDeviceStream* stream,
                                                                    void* buffer,
                                                                    uint32_t byteCount,
                                                                    uint32_t* bytesRead);
__attribute__((visibility("default"))) int32_t KingletTransportClose(KingletDeviceStream* stream);
__attribute__((visibility("default"))) void KingletTransportFree(KingletDeviceStream* stream);
}
