#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <kinglet/lists/record_entry.h>
#include <memory>
#include <unordered_map>
#include <vector>

// A kind's snapshot: one entry per key holding a fixed-size record, plus the
// flag that some record changed in the last fetch. An entry and its bytes stay
// at the same address while its key is present, because list rows point at it.
//
// The keys are a flat array in ascending order, so that a refresh walks them
// in a line. A device sends its lists in the same order every time, so a
// fetch looks a key up where the previous one was found; keys that arrive out
// of order wait beside the array and join it before it is next walked.
namespace kinglet::lists {

class CRecordStore {
public:
    explicit CRecordStore(size_t recordSize) : m_recordSize(recordSize) {}

    size_t RecordSize() const { return m_recordSize; }
    size_t Count() const { return m_ordered.size() + m_added.size(); }
    bool Empty() const { return Count() == 0; }

    // Starts a refresh: no entry counts as fetched or shown yet.
    void BeginRefresh() {
        Settle();
        ++m_refresh;
        m_cursor = 0;
        m_fetchedCount = 0;
        m_shownCount = 0;
    }

    // The entry for key, created with all zero bytes when absent, marked as
    // delivered by this refresh's fetch.
    RecordEntry& Fetched(uint32_t key, bool* created) {
        RecordEntry* entry = Lookup(key);
        *created = entry == nullptr;
        if (entry == nullptr) {
            entry = &Add(key);
        }
        if (entry->fetched != m_refresh) {
            entry->fetched = m_refresh;
            ++m_fetchedCount;
        }
        return *entry;
    }

    bool WasFetched(const RecordEntry& entry) const { return entry.fetched == m_refresh; }
    bool WasChanged(const RecordEntry& entry) const { return entry.changed == m_refresh; }
    // The fetch changed the entry's bytes; the store counts as changed.
    void MarkChanged(RecordEntry& entry) {
        entry.changed = m_refresh;
        m_changed = true;
    }
    bool IsShown(const RecordEntry& entry) const { return entry.shown == m_refresh; }
    void MarkShown(RecordEntry& entry) {
        if (entry.shown != m_refresh) {
            entry.shown = m_refresh;
            ++m_shownCount;
        }
    }
    // The fetch delivered every entry (so none is to be erased).
    bool AllFetched() const { return m_fetchedCount == Count(); }
    // Every entry is shown by a row (so no pass has any left to insert).
    bool AllShown() const { return m_shownCount == Count(); }

    // Removes every entry the fetch did not deliver.
    void EraseNotFetched() {
        Settle();
        if (m_fetchedCount == m_ordered.size()) {
            return; // the fetch delivered every entry
        }
        std::erase_if(m_ordered, [this](const Slot& slot) { return !WasFetched(*slot.entry); });
        m_cursor = 0;
    }

    const uint8_t* Find(uint32_t key) const {
        const size_t position = Position(key);
        const RecordEntry* entry =
            position != kNowhere ? m_ordered[position].entry.get() : FindAdded(key);
        return entry == nullptr ? nullptr : entry->bytes.get();
    }
    uint8_t* Find(uint32_t key) {
        RecordEntry* entry = Lookup(key);
        return entry == nullptr ? nullptr : entry->bytes.get();
    }
    void Clear() {
        m_ordered.clear();
        m_added.clear();
        m_addedIndex.clear();
        m_cursor = 0;
    }

    bool Changed() const { return m_changed; }
    void SetChanged(bool changed) { m_changed = changed; }

    // Entries in ascending key order.
    template <typename Visit> void ForEach(Visit&& visit) {
        Settle();
        for (Slot& slot : m_ordered) {
            visit(slot.key, *slot.entry);
        }
    }
    // The same order without settling: the entries added since the last
    // settle are merged in on the way.
    template <typename Visit> void ForEach(Visit&& visit) const {
        std::vector<const Slot*> added;
        added.reserve(m_added.size());
        for (const Slot& slot : m_added) {
            added.push_back(&slot);
        }
        std::sort(added.begin(), added.end(),
                  [](const Slot* a, const Slot* b) { return a->key < b->key; });
        auto next = added.begin();
        for (const Slot& slot : m_ordered) {
            for (; next != added.end() && (*next)->key < slot.key; ++next) {
                visit((*next)->key, static_cast<const RecordEntry&>(*(*next)->entry));
            }
            visit(slot.key, static_cast<const RecordEntry&>(*slot.entry));
        }
        for (; next != added.end(); ++next) {
            visit((*next)->key, static_cast<const RecordEntry&>(*(*next)->entry));
        }
    }
    const uint8_t* LowestKeyRecord() const {
        const Slot* lowest = m_ordered.empty() ? nullptr : &m_ordered.front();
        for (const Slot& slot : m_added) {
            if (lowest == nullptr || slot.key < lowest->key) {
                lowest = &slot;
            }
        }
        return lowest == nullptr ? nullptr : lowest->entry->bytes.get();
    }

private:
    struct Slot {
        uint32_t key;
        std::unique_ptr<RecordEntry> entry;
    };

    static constexpr size_t kNowhere = SIZE_MAX;

    // Where the key is in the ordered array, or kNowhere.
    size_t Position(uint32_t key) const {
        if (m_ordered.empty() || key > m_ordered.back().key) {
            return kNowhere;
        }
        const auto found =
            std::lower_bound(m_ordered.begin(), m_ordered.end(), key,
                             [](const Slot& slot, uint32_t wanted) { return slot.key < wanted; });
        return found->key == key ? static_cast<size_t>(found - m_ordered.begin()) : kNowhere;
    }

    RecordEntry* FindAdded(uint32_t key) const {
        const auto found = m_addedIndex.find(key);
        return found == m_addedIndex.end() ? nullptr : found->second;
    }

    // The key's entry, or nullptr; looks where the last lookup left off first.
    RecordEntry* Lookup(uint32_t key) {
        if (m_cursor < m_ordered.size() && m_ordered[m_cursor].key == key) {
            return m_ordered[m_cursor++].entry.get();
        }
        if (const size_t position = Position(key); position != kNowhere) {
            m_cursor = position + 1;
            return m_ordered[position].entry.get();
        }
        return m_addedIndex.empty() ? nullptr : FindAdded(key);
    }

    RecordEntry& Add(uint32_t key) {
        auto entry = std::make_unique<RecordEntry>();
        entry->bytes = std::make_unique<uint8_t[]>(m_recordSize);
        RecordEntry& added = *entry;
        if (m_ordered.empty() || key > m_ordered.back().key) {
            m_ordered.push_back({key, std::move(entry)});
            m_cursor = m_ordered.size();
        } else {
            m_addedIndex.emplace(key, &added);
            m_added.push_back({key, std::move(entry)});
        }
        return added;
    }

    // The keys that arrived out of order joined to the ordered array.
    void Settle() {
        if (m_added.empty()) {
            return;
        }
        const auto byKey = [](const Slot& a, const Slot& b) { return a.key < b.key; };
        std::sort(m_added.begin(), m_added.end(), byKey);
        const auto middle = static_cast<std::ptrdiff_t>(m_ordered.size());
        std::move(m_added.begin(), m_added.end(), std::back_inserter(m_ordered));
        std::inplace_merge(m_ordered.begin(), m_ordered.begin() + middle, m_ordered.end(), byKey);
        m_added.clear();
        m_addedIndex.clear();
        m_cursor = 0;
    }

    size_t m_recordSize;
    std::vector<Slot> m_ordered;
    std::vector<Slot> m_added;
    std::unordered_map<uint32_t, RecordEntry*> m_addedIndex;
    size_t m_cursor = 0;
    size_t m_fetchedCount = 0; // entries this refresh's fetch delivered
    size_t m_shownCount = 0;   // entries marked shown in this refresh
    uint64_t m_refresh = 1;
    bool m_changed = false;
};

} // namespace kinglet::lists
