/*
 * Shows an item's text as the list's tooltip while the pointer is over an item too wide to be
 * read. Attach binds the motion handler once for a list, guarded by a shared set, and OnPointerAt
 * measures the item and sets or removes the tip.
 */
#include "list_item_tips.h"

#include <algorithm>
#include <set>
#include <wx/dcclient.h>
#include <wx/settings.h>
#include <wx/tooltip.h>

namespace kinglet::monitor {
namespace {

constexpr size_t kMaxTipText = 1023;

// The lists that have their tips, until they are destroyed.
std::set<const wxWindow*>& AttachedLists() {
    static std::set<const wxWindow*> lists;
    return lists;
}

int Metric(wxSystemMetric metric, wxWindow* window) {
    // GetMetric answers -1 for a metric the platform lacks; that counts as 0.
    return std::max(0, wxSystemSettings::GetMetric(metric, window));
}

} // namespace

bool ItemNeedsTip(int textWidth, int clientWidth, int scrollBarWidth, int edgeWidth) {
    // With a scroll bar of 17 and edges of 2, a text of 170 needs 191 pixels: a client width of
    // 190 gets the tip, 191 does not.
    return textWidth + scrollBarWidth + 2 * edgeWidth > clientWidth;
}

void ListItemTips::Attach(wxListBox& list) {
    if (!AttachedLists().insert(&list).second) {
        return;
    }
    list.Bind(wxEVT_DESTROY, [&list](wxWindowDestroyEvent& event) {
        // Destroy events of child windows can arrive here too. Forgetting the list lets a later
        // one at the same address be attached.
        if (event.GetEventObject() == &list) {
            AttachedLists().erase(&list);
        }
        event.Skip();
    });
    list.Bind(wxEVT_MOTION, [&list](wxMouseEvent& event) {
        OnPointerAt(list, event.GetPosition());
        event.Skip();
    });
}

void ListItemTips::OnPointerAt(wxListBox& list, const wxPoint& point) {
    const int item = list.HitTest(point);
    wxString text = item == wxNOT_FOUND ? wxString() : list.GetString(item).Left(kMaxTipText);
    if (!text.empty()) {
        wxClientDC dc(&list);
        dc.SetFont(list.GetFont());
        const int width = dc.GetTextExtent(text).GetWidth();
        if (ItemNeedsTip(width, list.GetClientSize().GetWidth(), Metric(wxSYS_VSCROLL_X, &list),
                         Metric(wxSYS_EDGE_X, &list))) {
            if (list.GetToolTipText() != text) {
                list.SetToolTip(text);
            }
            return;
        }
    }
    list.UnsetToolTip();
}

wxString ListItemTips::CurrentTip(const wxListBox& list) {
    return list.GetToolTipText();
}

} // namespace kinglet::monitor
