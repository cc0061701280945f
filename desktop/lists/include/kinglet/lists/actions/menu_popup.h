#pragma once

#include <string_view>

// The menu port: what the action models ask of a popup menu just before it
// opens. The monitor implements it over a wxMenu; tests record it.
namespace kinglet::lists::actions {

class IMenuPopup {
public:
    virtual ~IMenuPopup() = default;
    virtual int ItemCount() const = 0;
    // The command id of the item at a position; -1 for popups and separators.
    virtual int ItemIdAt(int position) const = 0;
    virtual void EnableItem(int id, bool enabled) = 0;
    virtual void RemoveAllItems() = 0;
    // A text item that cannot be chosen.
    virtual void AppendDisabledText(int id, std::string_view text) = 0;
    virtual void AppendSeparator() = 0;
};

} // namespace kinglet::lists::actions
