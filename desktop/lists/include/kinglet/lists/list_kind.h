#pragma once

#include <cstdint>
#include <kinglet/lists/column_desc.h>
#include <kinglet/lists/list_control.h>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kinglet::shell {
class ProfileStore;
}

// The base of every list kind: the shown columns and their order, the header,
// cell texts on demand, sorting, row colours and the column layout in the
// profile. A kind owns its records; the list it fills holds only pointers.
namespace kinglet::lists {

class CListKind {
public:
    explicit CListKind(std::u16string name) : m_name(std::move(name)) {}
    virtual ~CListKind() = default;
    CListKind(const CListKind&) = delete;
    CListKind& operator=(const CListKind&) = delete;

    // Binds the kind to a list (nullptr keeps the current one), sets up its
    // header and icons and fills it.
    virtual void Attach(IListControl* list);
    virtual void Refresh();
    // The text of one cell; valid until the next call.
    virtual std::u16string_view GetCellText(int row, int position);
    // The same cell of a record that no row holds (nullptr: an empty cell);
    // a caller formatting many cells may pass the context once.
    std::u16string_view CellText(const uint8_t* record, int position) {
        return CellText(record, position, CurrentFormatContext());
    }
    std::u16string_view CellText(const uint8_t* record, int position, const FormatContext& context);
    // What the formatters know of the device now.
    FormatContext CellContext() const { return CurrentFormatContext(); }
    virtual void OnItemChanged(int row);
    virtual void OnClick(int) {}
    virtual void OnRightClick(int) {}
    virtual void OnDoubleClick(int) {}
    virtual void OnColumnClick(int position);
    virtual void OnHeaderEndTrack() { FitLastColumn(); }
    // The row's highlight colour, when the kind's rule holds for its record.
    virtual std::optional<RowColour> RowHighlight(int) const { return std::nullopt; }
    // A context-menu command; non-zero makes the document refresh every view.
    virtual int OnCommand(int) { return 0; }
    virtual void OnKeyDown(unsigned, unsigned, unsigned) {}
    virtual void OnKeyUp(unsigned, unsigned, unsigned) {}
    virtual void Detach() { m_list = nullptr; }
    virtual void DeleteAllItems();
    virtual void SaveSettings(shell::ProfileStore& store) const;
    virtual void LoadSettings(shell::ProfileStore& store);
    virtual void GetIconIds(std::vector<int>&) const {}
    virtual uint32_t GetRecordKey(const uint8_t*) const { return 0; }
    virtual void ResetColumns();
    virtual void ApplyDefaultSort();

    // The record of the first selected row; with no selection and exactly one
    // row, that row's record; otherwise none.
    const uint8_t* SelectedRecord() const;
    const uint8_t* RecordOfRow(int row) const;

    const std::u16string& Name() const { return m_name; }
    IListControl* List() const { return m_list; }
    const std::vector<int32_t>& Shown() const { return m_shown; }
    std::vector<int32_t>& Shown() { return m_shown; }
    bool Ascending() const { return m_ascending; }
    int32_t SortPosition() const { return m_sortPosition; }
    // The column of an id in the primary or secondary table, or none.
    const ColumnDesc* ColumnById(int32_t id) const;
    std::span<const ColumnDesc> PrimaryColumns() const { return m_primary; }

    void RebuildHeader();
    // The names RebuildHeader gives the list's columns, in their order.
    std::vector<std::u16string_view> HeaderNames() const;
    void FitLastColumn();
    void SortRows();

    // The filter: only the rows that have a shown cell containing the text
    // (without regard to case) are listed; an empty text lists every row.
    // Setting it takes the rows out or puts them back without a fetch.
    void SetFilter(std::u16string_view text);
    const std::u16string& Filter() const { return m_filter; }
    bool MatchesFilter(const uint8_t* record) const;

protected:
    // Brings the rows in line with a changed filter.
    virtual void ApplyFilter() {}
    // Bytes of one stored record (the reach of every field read).
    virtual size_t RecordSize() const = 0;
    // A column after the shown ones that no catalogue holds (empty name: none),
    // and its cell for a record.
    virtual std::u16string_view ExtraColumnName() const { return {}; }
    virtual std::u16string ExtraCellText(const uint8_t*) const { return {}; }
    virtual FormatContext CurrentFormatContext() const { return {}; }
    // The default layout and sort of the current column set.
    virtual void AddDefaultColumns(std::vector<int32_t>&) const {}
    virtual int32_t DefaultSortColumn() const { return -1; }
    void SetPrimaryColumns(std::span<const ColumnDesc> columns) { m_primary = columns; }
    // The column the rows are sorted by, or nullptr.
    const ColumnDesc* SortColumn() const { return m_sortColumn; }
    FieldRef FieldOf(const uint8_t* record, const ColumnDesc& column) const;

    IListControl* m_list = nullptr;

private:
    std::u16string m_name;
    bool m_ascending = true;
    int32_t m_sortPosition = -1;
    const ColumnDesc* m_sortColumn = nullptr;
    std::span<const ColumnDesc> m_primary;
    std::span<const ColumnDesc> m_secondary;
    std::vector<int32_t> m_shown;
    FormatBuffer m_cell;
    std::u16string m_filter; // folded
    mutable FormatBuffer m_filterCell;
};

} // namespace kinglet::lists
