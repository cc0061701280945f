#include "export_chunks.h"

#include <cstring>

#include "stream_io.h"

namespace kinglet::agent {

bool ExportChunks::SendChunk(uint32_t count) {
    if (!failed_) {
        failed_ = !WriteU32(stream_, count) || !WriteBytes(stream_, buffer_.data(), count);
    }
    filled_ = 0;
    return !failed_;
}

bool ExportChunks::Append(std::u16string_view piece) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(piece.data());
    std::size_t left = piece.size() * sizeof(char16_t);
    while (left > 0 && !failed_) {
        std::size_t room = kChunkSize - filled_;
        std::size_t take = left < room ? left : room;
        std::memcpy(buffer_.data() + filled_, bytes, take);
        filled_ += static_cast<uint32_t>(take);
        bytes += take;
        left -= take;
        if (filled_ == kChunkSize) {
            SendChunk(kChunkSize);
        }
    }
    return !failed_;
}

bool ExportChunks::Finish() {
    if (filled_ != 0) {
        SendChunk(filled_);
    }
    if (!failed_) {
        failed_ = !WriteU32(stream_, 0);
    }
    return !failed_;
}

}  // namespace kinglet::agent
