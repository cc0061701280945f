// A record-list reply: fixed-size records, then the end record (zeros with the
// list's marker in the first u32). After a failed write nothing more is sent.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "ceapi/transport.h"
#include "stream_io.h"

namespace kinglet::agent {

class ListReply {
public:
    ListReply(ceapi::TransportStream& stream, uint32_t recordSize, uint32_t endMarker = 0)
        : stream_(stream), recordSize_(recordSize), endMarker_(endMarker) {}

    // False once a write has failed.
    bool Add(const void* record) {
        if (!failed_) {
            failed_ = !WriteBytes(stream_, record, recordSize_);
        }
        return !failed_;
    }

    bool failed() const { return failed_; }

    void Finish() {
        if (failed_) {
            return;
        }
        std::vector<uint8_t> end(recordSize_, 0);
        std::memcpy(end.data(), &endMarker_, sizeof endMarker_);
        failed_ = !WriteBytes(stream_, end.data(), recordSize_);
    }

private:
    ceapi::TransportStream& stream_;
    uint32_t recordSize_;
    uint32_t endMarker_;
    bool failed_ = false;
};

}  // namespace kinglet::agent
