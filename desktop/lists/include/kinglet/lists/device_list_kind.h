#pragma once

#include <cstdint>
#include <kinglet/lists/list_kind.h>
#include <kinglet/lists/list_link.h>
#include <kinglet/lists/record_store.h>
#include <kinglet/lists/row_comparison.h>
#include <span>
#include <vector>

// A kind of device objects: it fetches its records with one list request,
// merges them into its record store and keeps the list's rows in step without
// rebuilding the list.
namespace kinglet::lists {

inline constexpr uint16_t kArchitectureX86 = 0;
inline constexpr uint16_t kArchitectureArm = 5;
inline constexpr uint16_t kArchitectureNone = 65535;

class CDeviceListKind : public CListKind {
public:
    CDeviceListKind(std::u16string name, int32_t kindNumber, size_t storeRecordSize,
                    IKindEnvironment& environment);

    void Attach(IListControl* list) override;
    void Refresh() override;
    uint32_t GetRecordKey(const uint8_t* record) const override;
    std::optional<RowColour> RowHighlight(int row) const override;

    // Picks the column set for the current processor (at attach and before the
    // column page is filled).
    void ChooseColumnSet();
    // Marks the rows new since an earlier state and shows the kind's delta
    // column (nullptr: none). The comparison outlives its use here.
    void SetComparison(const IRowComparison* comparison);

    // Sends the kind's list request and hands each record of the reply to
    // `received` (bool(const uint8_t*)) as it arrives whole, until the end
    // record or until `received` returns false. True when the end record
    // arrived; false also when there was nothing to ask for (no link, process
    // or column set).
    template <typename Received> bool ReadList(Received&& received) {
        IListLink* link = SendRequest();
        if (link == nullptr) {
            return false;
        }
        const auto record = std::span(m_received).first(WireRecordSize());
        while (link->ReadReply(record)) {
            if (IsEndOfList(record.data())) {
                return true;
            }
            if (!received(static_cast<const uint8_t*>(record.data()))) {
                return false;
            }
        }
        return false;
    }
    // Whether a record gets a row: it has a key, the kind shows it and the
    // filter matches it.
    bool Lists(const uint8_t* record) const;
    // Whether the device sends the records in ascending key order and the
    // kind's default order is that order, so that rows may be listed as they
    // arrive.
    virtual bool ArrivesInListedOrder() const { return false; }

    int32_t KindNumber() const { return m_kindNumber; }
    uint16_t Architecture() const { return m_architecture; }
    const CRecordStore& Store() const { return m_store; }

protected:
    // The request and the records of this kind.
    struct ListRequest {
        uint32_t command;
        uint32_t param;
    };
    virtual ListRequest Request() const = 0;
    // Bytes of one record on the wire (the store may keep more).
    virtual size_t WireRecordSize() const { return m_store.RecordSize(); }
    virtual bool IsEndOfList(const uint8_t* record) const;
    virtual uint32_t KeyOffset() const = 0;
    // Whether the kind needs a selected process to fetch.
    virtual bool NeedsProcess() const { return true; }
    // Steps a kind takes before the common refresh steps.
    virtual void BeforeRefresh();
    // Adjusts a received record whose key the store already held.
    virtual void AdjustRecord(const uint8_t*, uint8_t*) {}
    // Whether a stored record gets a row in the insert pass.
    virtual bool ShowsRecord(const uint8_t*) const { return true; }
    // The kind's highlight colour when its rule holds for the record.
    virtual bool Highlights(const uint8_t*) const { return false; }
    virtual RowColour HighlightColour() const { return {208, 208, 255}; }
    // The column set of this kind for a processor, or none.
    virtual const CColumnSet* ColumnSetFor(uint16_t architecture) const = 0;

    size_t RecordSize() const override { return m_store.RecordSize(); }
    void ApplyFilter() override;
    std::u16string_view ExtraColumnName() const override;
    std::u16string ExtraCellText(const uint8_t* record) const override;
    FormatContext CurrentFormatContext() const override;
    void AddDefaultColumns(std::vector<int32_t>& shown) const override;
    int32_t DefaultSortColumn() const override;

    IKindEnvironment& Environment() const { return m_environment; }
    CRecordStore& MutableStore() { return m_store; }
    IListLink* ConnectedLink() const;
    // The process the detail list showed last; a value no process has after attach.
    uint32_t m_shownProcessId = 0xFFFFFFFFu;

private:
    void Fetch();
    // Sends the list request and makes room for its records in m_received;
    // the link to read the reply from, or nullptr when nothing was asked.
    IListLink* SendRequest();
    // Merges the record in m_received into the store.
    void MergeReceived();
    // Whether the received record sorts apart from the stored one.
    bool SortKeyDiffers(const uint8_t* stored) const;
    // Whether the list holds as many rows as the last refresh left (nothing
    // else emptied it since).
    bool RowsAsLeft() const;
    void RowPass();
    void EraseVanished() { m_store.EraseNotFetched(); }
    // True when a row was added.
    bool InsertPass();

    int32_t m_kindNumber;
    uint16_t m_architecture = kArchitectureArm;
    const CColumnSet* m_columnSet = nullptr;
    // The process whose list a record is in.
    uint32_t ProcessOf(const uint8_t* record) const;

    IKindEnvironment& m_environment;
    const IRowComparison* m_comparison = nullptr;
    CRecordStore m_store;
    std::vector<uint8_t> m_received;
    bool m_sortKeyChanged = false;  // by the last fetch
    std::vector<int> m_changedRows; // shown rows whose records the last fetch changed
    int m_rowsLeft = -1;            // rows the last refresh left in the list
};

} // namespace kinglet::lists
