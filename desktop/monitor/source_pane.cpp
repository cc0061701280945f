#include "source_pane.h"

#include "virtual_list_control.h"

namespace kinglet::monitor {

namespace {

constexpr int kRedStyle = 1;

// Characters in the first `units` UTF-16 units of the text: the second unit
// of a surrogate pair adds none.
int CharactersIn(std::u16string_view text, std::size_t units) {
    int characters = 0;
    for (char16_t unit : text.substr(0, units)) {
        characters += (unit & 0xFC00) != 0xDC00;
    }
    return characters;
}

void SetPaneText(wxStyledTextCtrl& pane, const wxString& text) {
    pane.SetReadOnly(false);
    pane.SetText(text);
    pane.SetReadOnly(true);
}

} // namespace

wxStyledTextCtrl* CreateSourcePane(wxWindow* parent, const wxFont& font, const wxSize& size) {
    auto* pane = new wxStyledTextCtrl(parent, wxID_ANY, wxDefaultPosition, size);
    wxFont cell = font;
    cell.SetPixelSize(wxSize(0, 20));
    pane->StyleSetFont(wxSTC_STYLE_DEFAULT, cell);
    pane->StyleClearAll();
    pane->StyleSetForeground(kRedStyle, wxColour(0xFF, 0, 0));
    for (int margin = 0; margin < 5; ++margin) {
        pane->SetMarginWidth(margin, 0);
    }
    pane->SetUseHorizontalScrollBar(true);
    // A line near the end can still be scrolled up to its place.
    pane->SetEndAtLastLine(false);
    pane->SetReadOnly(true);
    return pane;
}

void ShowLineInPane(wxStyledTextCtrl& pane, bool reload, const std::u16string& text,
                    const symbols::LineHighlight& highlight) {
    if (reload) {
        SetPaneText(pane, ToWx(text));
    }
    // The pane counts positions in its own encoding; the highlight counts
    // UTF-16 units of the text.
    const int start = pane.PositionRelative(0, CharactersIn(text, highlight.start));
    const int end =
        pane.PositionRelative(start, CharactersIn(std::u16string_view(text).substr(highlight.start),
                                                  highlight.end - highlight.start));
    if (end > start) {
        pane.StartStyling(start);
        pane.SetStyling(end - start, kRedStyle);
    }
    pane.SetEmptySelection(0);
    pane.SetFirstVisibleLine(int(highlight.firstVisibleLine));
}

void ShowSourceInPane(wxStyledTextCtrl& pane, const symbols::SourceShowing& showing,
                      const symbols::SourcePaneModel& model) {
    if (!showing.found) {
        ClearPane(pane);
        return;
    }
    ShowLineInPane(pane, showing.reload, model.ShownText(), showing.highlight);
}

void ClearPane(wxStyledTextCtrl& pane) {
    SetPaneText(pane, "");
}

} // namespace kinglet::monitor
