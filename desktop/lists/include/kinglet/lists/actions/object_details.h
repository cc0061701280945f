#pragma once

#include <cstdint>
#include <kinglet/protocol/handle_record.h>
#include <string>
#include <vector>

// The lines of a handle's "Object Details" popup: the kernel object's fields
// by its type, then the device fields when the handle is an open device.
namespace kinglet::lists::actions {

struct DetailLine {
    std::string text; // UTF-8; empty for a separator
    bool separator = false;

    bool operator==(const DetailLine&) const = default;
};

std::vector<DetailLine> ObjectDetailLines(const protocol::HandleView& handle, uint16_t osMajor);

} // namespace kinglet::lists::actions
