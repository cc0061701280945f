// The agent's request loop over a stream that delivers the input's bytes:
// headers, the group rules, the payload bound and the zero-padded payload
// buffers, with every group's handler reading its payload the way the
// agent's handlers do (NUL-terminated strings from the payload's start and
// one after another, words at the layouts' offsets, the 524-byte module
// layout). The device calls behind the real handlers are not part of it.
#include "agent_session.h"
#include "payload.h"
#include "payload_buffer.h"
#include "request_serving.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

using namespace kinglet::agent;

class InputStream final : public ceapi::TransportStream {
public:
    InputStream(const uint8_t* data, size_t size) : m_data(data), m_left(size) {}
    void destroy(uint32_t) override {}
    int32_t close() override { return 0; }
    int32_t write(const void*, uint32_t) override { return 0; }
    int32_t read(void* buffer, uint32_t count, uint32_t* bytesRead) override {
        if (count > m_left)
            return -1; // the desktop went away in the middle of a request
        std::memcpy(buffer, m_data, count);
        m_data += count;
        m_left -= count;
        *bytesRead = count;
        return 0;
    }

private:
    const uint8_t* m_data;
    size_t m_left;
};

// Reads the payload in every shape a handler of the agent does.
int ReadLikeTheHandlers(AgentSession&, uint32_t command, uint32_t param, const uint8_t* payload) {
    if (payload == nullptr)
        return 1;
    const uint8_t* next = nullptr;
    const std::u16string first = PayloadString(payload, &next); // a path, a key, a pattern
    const std::u16string second = PayloadString(next);          // the folder after a pattern
    const std::u16string behindWord = PayloadString(payload + 4);
    uint32_t words = 0;
    for (size_t offset = 0; offset + 4 <= 524; offset += 4)
        words ^= PayloadU32(payload, offset);
    char16_t name[260];
    std::memcpy(name, payload + 4, sizeof name); // the module name after its process id
    if (first.size() + second.size() + behindWord.size() + words + name[0] == 0xFFFFFFFFu)
        return 0;
    return (command ^ param) == 0xFFFFFFFFu ? 0 : 1;
}

constexpr GroupHandler kReaders[10] = {
    ReadLikeTheHandlers, ReadLikeTheHandlers, ReadLikeTheHandlers, ReadLikeTheHandlers,
    ReadLikeTheHandlers, ReadLikeTheHandlers, ReadLikeTheHandlers, ReadLikeTheHandlers,
    ReadLikeTheHandlers, ReadLikeTheHandlers,
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    InputStream stream(data, size);
    AgentSession session;
    session.stream = &stream;
    while (ServeRequestWith(session, kReaders) != 0) {
    }
    return 0;
}
