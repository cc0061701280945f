// A device link whose replies are scripted bytes and whose writes are kept, so
// that the terminal commands run without a device.
#pragma once

#include "kinglet/link/device_link.h"
#include "kinglet/protocol/protocol.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace kinglet::cli::testing {

// Keeps two byte streams, one for each direction. Replies have no boundaries, so a test must queue
// exactly the bytes a command will read, in order, and may queue more between commands.
class ScriptedDeviceLink : public link::CDeviceLink {
public:
    // Presents an ARM device, in keeping with the ARM thread records the tests script.
    ScriptedDeviceLink() {
        m_info.processorArchitecture = protocol::kArchitectureArm;
        m_info.osMajor = 5;
    }

    template <class Record> void Reply(const Record& record) {
        const auto bytes = record.bytes();
        Reply(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    }
    void Reply(const unsigned char* data, std::size_t size) {
        replies.insert(replies.end(), data, data + size);
    }
    // Copies the value in the host's byte order, so on a little-endian host 3 becomes 03 00 00 00.
    void ReplyU32(uint32_t value) {
        unsigned char bytes[4];
        std::memcpy(bytes, &value, 4);
        Reply(bytes, 4);
    }

    bool IsConnected() override { return connected; }
    platman::Status Write(const void* buffer, uint32_t byteCount, uint32_t* bytesWritten) override {
        if (!connected) {
            return platman::kFail;
        }
        const auto* bytes = static_cast<const unsigned char*>(buffer);
        written.insert(written.end(), bytes, bytes + byteCount);
        *bytesWritten = byteCount;
        return platman::kOk;
    }
    // Delivers what is scripted; running out closes the link like a device
    // that went away.
    platman::Status Read(void* buffer, uint32_t byteCount, uint32_t* bytesRead) override {
        const std::size_t available = replies.size() - readPosition;
        // A short read hands over what is left: asked for 36 bytes with 10 remaining, it copies
        // 10, reports 10, and then drops the connection.
        const std::size_t count = std::min<std::size_t>(available, byteCount);
        // An empty vector may have a null data pointer, which memcpy must not be given even for
        // zero bytes.
        if (count > 0) {
            std::memcpy(buffer, replies.data() + readPosition, count);
        }
        readPosition += count;
        *bytesRead = static_cast<uint32_t>(count);
        if (!connected || count < byteCount) {
            connected = false;
            return platman::kConnectionAborted;
        }
        return platman::kOk;
    }
    link::DeviceInfo* GetDeviceInfo() override { return &m_info; }

    // Request headers found in what was written, assuming no payloads.
    std::vector<protocol::RequestHeader> Headers() const {
        std::vector<protocol::RequestHeader> headers;
        // Twelve bytes is one header. An incomplete tail is ignored, while a payload would be
        // decoded as if it were another header.
        for (std::size_t at = 0; at + 12 <= written.size(); at += 12) {
            headers.push_back(protocol::RequestHeader::Decode(std::span<const std::byte, 12>(
                reinterpret_cast<const std::byte*>(&written[at]), 12)));
        }
        return headers;
    }

    // Tests clear this to play a lost device, and Read clears it when the script runs out; nothing
    // in the class sets it again.
    bool connected = true;
    std::vector<unsigned char> replies;
    // Must never exceed the size of replies, since Read subtracts it without a check; replies may
    // grow but not shrink below it.
    std::size_t readPosition = 0;
    std::vector<unsigned char> written;

private:
    link::DeviceInfo m_info;
};

} // namespace kinglet::cli::testing
