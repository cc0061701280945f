#pragma once

#include <cstddef>
#include <cstdint>
#include <kinglet/lists/record_entry.h>
#include <map>
#include <memory>

// A kind's snapshot: one entry per key holding a fixed-size record, plus the
// flag that some record changed in the last fetch. An entry and its bytes stay
// at the same address while its key is present, because list rows point at it.
namespace kinglet::lists {

class CRecordStore {
public:
    explicit CRecordStore(size_t recordSize) : m_recordSize(recordSize) {}

    size_t RecordSize() const { return m_recordSize; }
    size_t Count() const { return m_entries.size(); }
    bool Empty() const { return m_entries.empty(); }

    // Starts a refresh: no entry counts as fetched or shown yet.
    void BeginRefresh() { ++m_refresh; }

    // The entry for key, created with all zero bytes when absent, marked as
    // delivered by this refresh's fetch.
    RecordEntry& Fetched(uint32_t key, bool* created) {
        auto [it, inserted] = m_entries.try_emplace(key);
        RecordEntry& entry = it->second;
        if (inserted) {
            entry.bytes = std::make_unique<uint8_t[]>(m_recordSize);
        }
        *created = inserted;
        entry.fetched = m_refresh;
        return entry;
    }

    bool WasFetched(const RecordEntry& entry) const { return entry.fetched == m_refresh; }
    bool IsShown(const RecordEntry& entry) const { return entry.shown == m_refresh; }
    void MarkShown(RecordEntry& entry) const { entry.shown = m_refresh; }

    // Removes every entry the fetch did not deliver.
    void EraseNotFetched() {
        std::erase_if(m_entries, [this](const auto& item) { return !WasFetched(item.second); });
    }

    const uint8_t* Find(uint32_t key) const {
        auto it = m_entries.find(key);
        return it == m_entries.end() ? nullptr : it->second.bytes.get();
    }
    uint8_t* Find(uint32_t key) {
        auto it = m_entries.find(key);
        return it == m_entries.end() ? nullptr : it->second.bytes.get();
    }
    void Clear() { m_entries.clear(); }

    bool Changed() const { return m_changed; }
    void SetChanged(bool changed) { m_changed = changed; }

    // Entries in ascending key order.
    template <typename Visit> void ForEach(Visit&& visit) {
        for (auto& [key, entry] : m_entries) {
            visit(key, entry);
        }
    }
    template <typename Visit> void ForEach(Visit&& visit) const {
        for (const auto& [key, entry] : m_entries) {
            visit(key, entry);
        }
    }
    const uint8_t* LowestKeyRecord() const {
        return m_entries.empty() ? nullptr : m_entries.begin()->second.bytes.get();
    }

private:
    size_t m_recordSize;
    std::map<uint32_t, RecordEntry> m_entries;
    uint64_t m_refresh = 1;
    bool m_changed = false;
};

} // namespace kinglet::lists
