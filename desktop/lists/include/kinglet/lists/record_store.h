#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>

// A kind's snapshot: one fixed-size record per key, kept byte for byte as the
// device sent it, plus the flag that some record changed in the last fetch.
// A record stays at the same address while its key is present, because list
// rows point at it.
namespace kinglet::lists {

class CRecordStore {
public:
    explicit CRecordStore(size_t recordSize) : m_recordSize(recordSize) {}

    size_t RecordSize() const { return m_recordSize; }
    size_t Count() const { return m_records.size(); }
    bool Empty() const { return m_records.empty(); }

    // The entry for key, created as all zero bytes when absent.
    uint8_t* Entry(uint32_t key, bool* created = nullptr) {
        auto [it, inserted] = m_records.try_emplace(key);
        if (inserted) {
            it->second = std::make_unique<uint8_t[]>(m_recordSize);
        }
        if (created) {
            *created = inserted;
        }
        return it->second.get();
    }
    const uint8_t* Find(uint32_t key) const {
        auto it = m_records.find(key);
        return it == m_records.end() ? nullptr : it->second.get();
    }
    uint8_t* Find(uint32_t key) {
        auto it = m_records.find(key);
        return it == m_records.end() ? nullptr : it->second.get();
    }
    void Erase(uint32_t key) { m_records.erase(key); }
    void Clear() { m_records.clear(); }

    bool Changed() const { return m_changed; }
    void SetChanged(bool changed) { m_changed = changed; }

    // Entries in ascending key order.
    template <typename Visit> void ForEach(Visit&& visit) const {
        for (const auto& [key, record] : m_records) {
            visit(key, record.get());
        }
    }
    template <typename Visit> void ForEach(Visit&& visit) {
        for (auto& [key, record] : m_records) {
            visit(key, record.get());
        }
    }
    const uint8_t* LowestKeyRecord() const {
        return m_records.empty() ? nullptr : m_records.begin()->second.get();
    }

private:
    size_t m_recordSize;
    std::map<uint32_t, std::unique_ptr<uint8_t[]>> m_records;
    bool m_changed = false;
};

} // namespace kinglet::lists
