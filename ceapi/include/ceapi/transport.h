// The device end of the desktop's byte stream: the transport library
// "CETLSTUB.DLL" exports "CreateStream", which returns a stream object.
// Implemented by: platman (the CETLSTUB.DLL device library).
#pragma once

#include "ceapi/types.h"

#include <cstdint>

namespace ceapi {

// A stream object. The order of its operations is fixed: destroy, close,
// write, read. Statuses are negative on failure.
struct TransportStream {
    // Releases the object; flag 1 frees it.
    virtual void destroy(uint32_t flag) = 0;
    virtual int32_t close() = 0;
    // Sends count bytes; a negative status is failure.
    virtual int32_t write(const void* buffer, uint32_t count) = 0;
    // Receives count bytes (a successful read delivers all of them); bytesRead
    // gets the number received. A negative status is failure.
    virtual int32_t read(void* buffer, uint32_t count, uint32_t* bytesRead) = 0;

protected:
    ~TransportStream() = default; // destroy() is the way to release a stream
};

// "CreateStream": the stream with the 16-byte identifier (by value) that the
// desktop opens too; reserved is 0. Null on failure.
using CreateStreamRoutine = TransportStream* (*)(Guid identifier, uint32_t reserved);

inline constexpr char kCreateStreamName[] = "CreateStream";

} // namespace ceapi
