// A transport stream over memory: reads come from a prepared byte string,
// writes are collected; a write can be made to fail after some calls.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "ceapi/transport.h"

namespace kinglet::agent::testing {

class MemoryStream final : public ceapi::TransportStream {
public:
    void destroy(uint32_t) override {}
    int32_t close() override { return 0; }
    int32_t write(const void* buffer, uint32_t count) override {
        if (writesLeft_ == 0) {
            return -1;
        }
        --writesLeft_;
        const auto* bytes = static_cast<const uint8_t*>(buffer);
        written_.insert(written_.end(), bytes, bytes + count);
        writeSizes_.push_back(count);
        return static_cast<int32_t>(count);
    }
    int32_t read(void* buffer, uint32_t count, uint32_t* bytesRead) override {
        if (readAt_ >= input_.size()) {
            return -1;
        }
        uint32_t take = static_cast<uint32_t>(std::min<std::size_t>(count, input_.size() - readAt_));
        std::memcpy(buffer, input_.data() + readAt_, take);
        readAt_ += take;
        *bytesRead = take;
        return static_cast<int32_t>(take);
    }

    void SetInput(std::vector<uint8_t> input) { input_ = std::move(input); }
    void FailWritesAfter(std::size_t calls) { writesLeft_ = calls; }

    const std::vector<uint8_t>& written() const { return written_; }
    const std::vector<uint32_t>& writeSizes() const { return writeSizes_; }

private:
    std::vector<uint8_t> input_;
    std::size_t readAt_ = 0;
    std::vector<uint8_t> written_;
    std::vector<uint32_t> writeSizes_;
    std::size_t writesLeft_ = SIZE_MAX;
};

}  // namespace kinglet::agent::testing
