#pragma once

#include <cstring>
#include <deque>
#include <gtest/gtest.h>
#include <kinglet/lists/list_link.h>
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
        reply.pop_front(); // `next` is gone after this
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

// The bytes of a zeroed protocol record filled through its writable view.
template <class WireRecord, class Fill> std::vector<uint8_t> Build(Fill fill) {
    WireRecord record;
    auto ref = record.ref();
    fill(ref);
    const auto bytes = record.bytes();
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    return std::vector<uint8_t>(data, data + bytes.size());
}

} // namespace kinglet::lists::testing
