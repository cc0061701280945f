#pragma once

#include <cstdint>
#include <span>
#include <string_view>

// What a list kind needs of the device link to fetch its records: the
// connection state, the device's processor and OS version, and one request
// with its reply read record by record. The desktop link provides it; tests
// script it.
namespace kinglet::lists {

class IListLink {
public:
    virtual ~IListLink() = default;
    virtual bool IsConnected() const = 0;
    virtual uint16_t CpuArchitecture() const = 0; // 0 x86, 5 ARM
    virtual uint16_t OsMajor() const = 0;
    // Writes one request header (and its payload); false when it failed.
    virtual bool SendListRequest(uint32_t command, uint32_t param) = 0;
    // Reads exactly bytes.size() bytes of the reply; false on a failed or
    // short read (the link then closes itself).
    virtual bool ReadReply(std::span<uint8_t> bytes) = 0;
};

// What a kind reads from the document: the link, the process selected in the
// upper pane and the settings that change a kind's request.
class IKindEnvironment {
public:
    virtual ~IKindEnvironment() = default;
    virtual IListLink* ListLink() = 0;        // none while the program has no link
    virtual uint32_t SelectedProcessId() = 0; // 0 when no process is selected
    virtual bool ViewGlobalMemory() = 0;
    // Opens a call stack window for a thread (double click or Enter on it);
    // recordName is the name the thread's record holds, for a process that
    // is not listed. Environments without windows ignore it.
    virtual void ViewCallStack(uint32_t /*threadId*/, uint32_t /*ownerProcessId*/,
                               std::u16string_view /*recordName*/) {}
};

} // namespace kinglet::lists
