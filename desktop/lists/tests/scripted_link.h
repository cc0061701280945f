#pragma once

#include <kinglet/lists/list_link.h>

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <vector>

namespace kinglet::lists::testing {

// A device link whose list replies are scripted, record by record.
class ScriptedLink : public IListLink {
public:
    bool IsConnected() const override { return connected; }
    uint16_t CpuArchitecture() const override { return architecture; }
    uint16_t OsMajor() const override { return osMajor; }
    bool SendListRequest(uint32_t command, uint32_t param) override {
        requests.push_back({command, param});
        return connected;
    }
    bool ReadReply(std::span<uint8_t> bytes) override {
        if (reply.empty()) {
            return false;
        }
        const auto& next = reply.front();
        EXPECT_EQ(bytes.size(), next.size()) << "a read asked for another record size";
        std::memset(bytes.data(), 0, bytes.size());
        std::memcpy(bytes.data(), next.data(), std::min(bytes.size(), next.size()));
        const bool whole = next.size() >= bytes.size();
        reply.pop_front();  // `next` is gone after this
        return whole;
    }
    // Replies with the records, then an end record of the same size.
    void Script(std::vector<std::vector<uint8_t>> records, std::vector<uint8_t> end) {
        reply.assign(records.begin(), records.end());
        reply.push_back(std::move(end));
    }

    bool connected = true;
    uint16_t architecture = 5;
    uint16_t osMajor = 5;
    std::vector<std::pair<uint32_t, uint32_t>> requests;
    std::deque<std::vector<uint8_t>> reply;
};

class ScriptedEnvironment : public IKindEnvironment {
public:
    IListLink* ListLink() override { return &link; }
    uint32_t SelectedProcessId() override { return selectedProcess; }
    bool ViewGlobalMemory() override { return viewGlobalMemory; }

    ScriptedLink link;
    uint32_t selectedProcess = 0x42;
    bool viewGlobalMemory = false;
};

// A zeroed record of a given size with values placed at offsets.
struct WireRecord {
    explicit WireRecord(size_t size) : bytes(size, 0) {}
    WireRecord& U32(size_t at, uint32_t v) {
        std::memcpy(&bytes[at], &v, 4);
        return *this;
    }
    WireRecord& U8(size_t at, uint8_t v) {
        bytes[at] = v;
        return *this;
    }
    operator std::vector<uint8_t>() const { return bytes; }
    std::vector<uint8_t> bytes;
};

} // namespace kinglet::lists::testing
