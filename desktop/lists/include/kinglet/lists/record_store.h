#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>

// A kind's snapshot: one fixed-size record per key, kept byte for byte as the
// device sent it, plus the flag that some record changed in the last fetch.
// A record stays at the same address while its key is present, because list
// rows point at it.
//
// Each record carries two marks of the refresh in progress, kept in front of
// its bytes so that a row's record pointer reaches them directly: whether the
// fetch delivered the record and whether a row shows it. They stand in for
// the refresh's temporary key sets.
namespace kinglet::lists {

class CRecordStore {
public:
    explicit CRecordStore(size_t recordSize) : m_recordSize(recordSize) {}

    size_t RecordSize() const { return m_recordSize; }
    size_t Count() const { return m_records.size(); }
    bool Empty() const { return m_records.empty(); }

    // Starts a refresh: no record counts as fetched or shown yet.
    void BeginRefresh() { ++m_refresh; }

    // The entry for key, created as all zero bytes when absent, marked as
    // delivered by this refresh's fetch.
    uint8_t* Fetched(uint32_t key, bool* created) {
        auto [it, inserted] = m_records.try_emplace(key);
        if (inserted) {
            it->second = std::make_unique<Slot[]>(SlotsPerRecord());
            std::memset(it->second.get(), 0, SlotsPerRecord() * sizeof(Slot));
        }
        *created = inserted;
        Marks(it->second.get()).fetched = m_refresh;
        return BytesOf(it->second.get());
    }

    // Marks of the record a row points at.
    bool WasFetched(const uint8_t* record) const { return MarksOf(record).fetched == m_refresh; }
    bool IsShown(const uint8_t* record) const { return MarksOf(record).shown == m_refresh; }
    void MarkShown(const uint8_t* record) { MarksOf(record).shown = m_refresh; }

    // Removes every record the fetch did not deliver.
    void EraseNotFetched() {
        std::erase_if(m_records, [this](const auto& entry) {
            return Marks(entry.second.get()).fetched != m_refresh;
        });
    }

    const uint8_t* Find(uint32_t key) const {
        auto it = m_records.find(key);
        return it == m_records.end() ? nullptr : BytesOf(it->second.get());
    }
    uint8_t* Find(uint32_t key) {
        auto it = m_records.find(key);
        return it == m_records.end() ? nullptr : BytesOf(it->second.get());
    }
    void Clear() { m_records.clear(); }

    bool Changed() const { return m_changed; }
    void SetChanged(bool changed) { m_changed = changed; }

    // Entries in ascending key order.
    template <typename Visit> void ForEach(Visit&& visit) {
        for (auto& [key, slots] : m_records) {
            visit(key, BytesOf(slots.get()));
        }
    }
    const uint8_t* LowestKeyRecord() const {
        return m_records.empty() ? nullptr : BytesOf(m_records.begin()->second.get());
    }

private:
    struct RecordMarks {
        uint64_t fetched;
        uint64_t shown;
    };
    // Storage unit that keeps the record bytes after the marks aligned.
    using Slot = RecordMarks;

    size_t SlotsPerRecord() const { return 1 + (m_recordSize + sizeof(Slot) - 1) / sizeof(Slot); }
    static RecordMarks& Marks(Slot* slots) { return slots[0]; }
    static uint8_t* BytesOf(Slot* slots) { return reinterpret_cast<uint8_t*>(slots + 1); }
    static RecordMarks& MarksOf(const uint8_t* record) {
        return *reinterpret_cast<RecordMarks*>(const_cast<uint8_t*>(record) - sizeof(Slot));
    }

    size_t m_recordSize;
    std::map<uint32_t, std::unique_ptr<Slot[]>> m_records;
    uint64_t m_refresh = 1;
    bool m_changed = false;
};

} // namespace kinglet::lists
