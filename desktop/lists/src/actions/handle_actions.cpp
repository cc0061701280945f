/*
 * Replaces the placeholder in the handle list's submenu with the details of the selected handle
 * each time the menu opens. With no selection it only disables the item.
 */
#include <kinglet/lists/actions/handle_actions.h>
#include <kinglet/lists/actions/object_details.h>

namespace kinglet::lists::actions {

CHandleActions::CHandleActions(CHandleKind& kind, const ActionPorts& ports)
    : CKindActions(kind, ports, kHandlePopup) {}

void CHandleActions::OnInitMenuPopup(IMenuPopup& menu, int position) {
    // The "Object Details" popup, before or after an earlier rebuild.
    if (position != 0 || menu.ItemCount() == 0 || menu.ItemIdAt(0) != kCmdObjectDetail) {
        return;
    }
    const uint8_t* record = Selected();
    if (record == nullptr) {
        menu.EnableItem(kCmdObjectDetail, false);
        return;
    }
    menu.RemoveAllItems();
    // Numbering restarts at the id the guard above looks for, so a menu that begins with a text
    // line is recognised and rebuilt at the next opening. Separators use up no id.
    int id = kCmdObjectDetail;
    for (const DetailLine& line : ObjectDetailLines(protocol::HandleView(record), OsMajor())) {
        if (line.separator) {
            menu.AppendSeparator();
        } else {
            menu.AppendDisabledText(id++, line.text);
        }
    }
}

} // namespace kinglet::lists::actions
