// The 12-byte header the desktop sends before every request, and the rules
// for the group part of its command code.
#pragma once

#include "kinglet/protocol/byte_order.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace kinglet::protocol {

struct RequestHeader {
    static constexpr std::size_t kSize = 12;
    static constexpr std::size_t kCommandOffset = 0;
    static constexpr std::size_t kParamOffset = 4;
    static constexpr std::size_t kLengthOffset = 8;

    uint32_t command = 0;
    uint32_t param = 0;
    uint32_t length = 0; // payload bytes that follow the header

    void EncodeTo(std::span<std::byte, kSize> out) const {
        StoreLE(out.data() + kCommandOffset, command);
        StoreLE(out.data() + kParamOffset, param);
        StoreLE(out.data() + kLengthOffset, length);
    }

    std::array<std::byte, kSize> Encode() const {
        std::array<std::byte, kSize> bytes{};
        EncodeTo(bytes);
        return bytes;
    }

    static RequestHeader Decode(std::span<const std::byte, kSize> in) {
        return {LoadLE<uint32_t>(in.data() + kCommandOffset),
                LoadLE<uint32_t>(in.data() + kParamOffset),
                LoadLE<uint32_t>(in.data() + kLengthOffset)};
    }

    friend bool operator==(const RequestHeader&, const RequestHeader&) = default;
};

// Payloads up to this size go to the agent's fixed buffer; larger ones get a
// buffer of their own for the one request.
inline constexpr uint32_t kFixedPayloadCapacity = 256;

constexpr uint16_t GroupOf(uint32_t command) {
    return static_cast<uint16_t>(command >> 16);
}
constexpr uint16_t SubCommandOf(uint32_t command) {
    return static_cast<uint16_t>(command & 0xFFFF);
}
constexpr uint32_t MakeCommand(uint16_t group, uint16_t subCommand) {
    return (uint32_t{group} << 16) | subCommand;
}

inline constexpr uint16_t kFirstCommandGroup = 1;
inline constexpr uint16_t kLastCommandGroup = 8;
inline constexpr uint16_t kEndSessionGroup = 10;

// What the agent does with a request, by the group of its command.
enum class GroupAction {
    Dispatch,   // groups 1 to 8: the group's handler serves it
    Ignore,     // groups 0 and 9: payload consumed, no reply, session goes on
    EndSession, // group 10 and above
};

constexpr GroupAction AgentGroupAction(uint32_t command) {
    const uint16_t group = GroupOf(command);
    if (group >= kEndSessionGroup) {
        return GroupAction::EndSession;
    }
    if (group >= kFirstCommandGroup && group <= kLastCommandGroup) {
        return GroupAction::Dispatch;
    }
    return GroupAction::Ignore;
}

// The desktop refuses, before writing anything, commands of groups above 10.
constexpr bool DesktopMaySend(uint32_t command) {
    return (command & 0xFFFF0000u) <= MakeCommand(kEndSessionGroup, 0);
}

} // namespace kinglet::protocol
