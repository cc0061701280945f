#include "kinglet/settings/window_placement.h"

#include <algorithm>

namespace kinglet::shell {
namespace {

using namespace placement_keys;

// The value of `key`, when the store has one.
bool Stored(ProfileStore& store, const char* key, int32_t& value) {
    if (store.GetString(kSection, key, "").empty()) {
        return false;
    }
    value = store.GetInteger(kSection, key, value);
    return true;
}

// `length` within [least, most]; `least` wins when the range is empty.
int32_t Within(int32_t length, int32_t least, int32_t most) {
    return std::max(least, std::min(length, most));
}

// The start of a span of `length` moved onto [start, start + room), or placed
// at `start` when it is longer than the room.
int32_t OnArea(int32_t position, int32_t length, int32_t start, int32_t room) {
    return std::max(start, std::min(position, start + room - length));
}

} // namespace

void LoadWindowPlacement(ProfileStore& store, WindowPlacement& placement) {
    WindowPlacement loaded;
    int32_t left = 0;
    int32_t top = 0;
    if (Stored(store, kLeft, left) && Stored(store, kTop, top)) {
        loaded.positioned = true;
        loaded.left = left;
        loaded.top = top;
    }
    int32_t width = 0;
    int32_t height = 0;
    if (Stored(store, kWidth, width) && Stored(store, kHeight, height) && width > 0 && height > 0) {
        loaded.width = width;
        loaded.height = height;
    }
    int32_t splitter = 0;
    if (Stored(store, kSplitter, splitter) && splitter > 0) {
        loaded.splitter = splitter;
    }
    placement = loaded;
}

bool SaveWindowPlacement(ProfileStore& store, const WindowPlacement& placement) {
    bool ok = true;
    auto integer = [&](const char* key, int32_t value) {
        ok = store.WriteInteger(kSection, key, value) && ok;
    };
    if (placement.positioned) {
        integer(kLeft, placement.left);
        integer(kTop, placement.top);
    }
    if (placement.width > 0 && placement.height > 0) {
        integer(kWidth, placement.width);
        integer(kHeight, placement.height);
    }
    if (placement.splitter > 0) {
        integer(kSplitter, placement.splitter);
    }
    return ok;
}

WindowPlacement FitToScreen(const WindowPlacement& stored, const ScreenArea& area,
                            ScreenSize defaultClient, ScreenSize minimum, ScreenSize frame) {
    WindowPlacement fitted = stored;
    const bool sized = stored.width > 0 && stored.height > 0;
    fitted.width =
        Within(sized ? stored.width : defaultClient.width, minimum.width, area.width - frame.width);
    fitted.height = Within(sized ? stored.height : defaultClient.height, minimum.height,
                           area.height - frame.height);
    const int32_t outerWidth = fitted.width + frame.width;
    const int32_t outerHeight = fitted.height + frame.height;
    if (stored.positioned) {
        fitted.left = OnArea(stored.left, outerWidth, area.left, area.width);
        fitted.top = OnArea(stored.top, outerHeight, area.top, area.height);
    }
    return fitted;
}

int32_t FitSplitter(int32_t stored, int32_t clientHeight, int32_t defaultHeight,
                    int32_t minimumPane) {
    return Within(stored > 0 ? stored : defaultHeight, minimumPane, clientHeight - minimumPane);
}

} // namespace kinglet::shell
