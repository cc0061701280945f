/*
 * Decides which detail layout a handle record carries, from its type tag first and its object type
 * number second.
 */
#include "kinglet/protocol/handle_record.h"

#include <algorithm>

namespace kinglet::protocol {

bool HasTypeTag(const HandleView& handle, const TypeTag& tag) {
    const auto bytes = handle.TypeTag();
    // The length comes from the record's field alone, so the tag passed in must be at least as
    // long.
    return std::equal(bytes.begin(), bytes.end(), tag.begin());
}

HandleDetailKind DetailKindOf(const HandleView& handle) {
    // These two tags are tested before the number because they override it: type 4 with the file
    // tag is File, not Event.
    if (HasTypeTag(handle, kTagOpenDevice)) {
        return HandleDetailKind::OpenDevice;
    }
    if (HasTypeTag(handle, kTagFile)) {
        return HandleDetailKind::File;
    }
    switch (handle.ObjectType()) {
    case kHandleTypeEvent:
        return HandleDetailKind::Event;
    case kHandleTypeMutex:
        return HandleDetailKind::Mutex;
    case kHandleType6:
        return HandleDetailKind::Type6;
    case kHandleTypeSocket:
        return HandleDetailKind::Socket;
    case kHandleTypeSemaphore:
        return HandleDetailKind::Semaphore;
    case kHandleTypeFileMapping:
        return HandleDetailKind::FileMapping;
    case kHandleTypeCriticalSection:
        return HandleDetailKind::CriticalSection;
    default:
        return HandleDetailKind::None;
    }
}

} // namespace kinglet::protocol
