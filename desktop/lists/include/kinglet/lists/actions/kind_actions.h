#pragma once

#include <cstdint>
#include <kinglet/lists/actions/action_ports.h>
#include <kinglet/lists/actions/context_menus.h>
#include <kinglet/lists/actions/menu_popup.h>
#include <kinglet/lists/device_list_kind.h>

// The actions of one list kind on its selected record: the context menu's
// enabling, the commands, the double click and the keys. Every action works on
// the kind's selected record and does nothing without one.
namespace kinglet::lists::actions {

// The virtual keys the actions react to.
inline constexpr unsigned kKeyReturn = 0x0D;
inline constexpr unsigned kKeyDelete = 0x2E;

class CKindActions {
public:
    CKindActions(CDeviceListKind& kind, const ActionPorts& ports, int popupPosition);
    virtual ~CKindActions() = default;
    CKindActions(const CKindActions&) = delete;
    CKindActions& operator=(const CKindActions&) = delete;

    // The popup a right click on a row shows; none when no row was hit or
    // the kind has no popup.
    const MenuEntry* ContextMenuFor(int row) const;
    // Before a popup opens: `position` is the popup's place in its parent.
    virtual void OnInitMenuPopup(IMenuPopup&, int) {}
    // A chosen command; non-zero makes the document refresh both panes.
    virtual int OnCommand(int) { return 1; }
    virtual void OnDoubleClick(int) {}
    virtual void OnKeyDown(unsigned) {}

    CDeviceListKind& Kind() const { return m_kind; }

protected:
    const uint8_t* Selected() const { return m_kind.SelectedRecord(); }
    std::span<const uint8_t> SelectedBytes() const;
    // The device's OS major version; 0 without a link.
    uint16_t OsMajor() const;
    bool Available(InspectionWindow window) const { return m_ports.windows.Available(window); }

    CDeviceListKind& m_kind;
    ActionPorts m_ports;

private:
    int m_popupPosition;
};

} // namespace kinglet::lists::actions
