#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <kinglet/lists/record_entry.h>
#include <memory>
#include <vector>

// The entries of one record store and their bytes, made in blocks rather than
// one allocation each: entries made one after another (a first fill, in key
// order) lie side by side, their marks in one array and their bytes in
// another, so a refresh reads both in a line. An entry stays where it is
// until it is given back; a given-back entry is the next one handed out.
namespace kinglet::lists {

class CRecordArena {
public:
    explicit CRecordArena(size_t recordSize) : m_recordSize(recordSize) {}
    CRecordArena(const CRecordArena&) = delete;
    CRecordArena& operator=(const CRecordArena&) = delete;
    CRecordArena(CRecordArena&&) = default; // the entries stay where they are
    CRecordArena& operator=(CRecordArena&&) = default;

    // An entry with no marks and all zero bytes.
    RecordEntry& Take() {
        if (!m_free.empty()) {
            RecordEntry& entry = *m_free.back();
            m_free.pop_back();
            uint8_t* bytes = entry.bytes;
            std::memset(bytes, 0, m_recordSize);
            entry = RecordEntry{bytes};
            return entry;
        }
        if (m_blocks.empty() || m_blocks.back().used == m_blocks.back().capacity) {
            Grow();
        }
        Block& block = m_blocks.back();
        RecordEntry& entry = block.entries[block.used];
        entry.bytes = block.bytes.get() + block.used * m_recordSize;
        std::memset(entry.bytes, 0, m_recordSize);
        ++block.used;
        return entry;
    }
    void Give(RecordEntry& entry) { m_free.push_back(&entry); }
    // Every entry goes at once.
    void Clear() {
        m_blocks.clear();
        m_free.clear();
    }

private:
    struct Block {
        std::unique_ptr<RecordEntry[]> entries;
        std::unique_ptr<uint8_t[]> bytes; // capacity records, each zeroed when handed out
        size_t capacity;
        size_t used;
    };
    // Blocks double from a few entries (most lists are short) up to a size
    // that the allocator still takes from its heap rather than mapping pages
    // of its own, so that a list made again reuses memory that is already
    // mapped instead of faulting fresh pages in.
    static constexpr size_t kFirstBlock = 16;
    static constexpr size_t kLargestBlockBytes = 96 * 1024;

    void Grow() {
        const size_t largest = std::max<size_t>(1, kLargestBlockBytes / std::max<size_t>(1, m_recordSize));
        const size_t capacity =
            m_blocks.empty() ? std::min(kFirstBlock, largest)
                             : std::min(largest, 2 * m_blocks.back().capacity);
        m_blocks.push_back({std::make_unique<RecordEntry[]>(capacity),
                            std::make_unique_for_overwrite<uint8_t[]>(capacity * m_recordSize), capacity, 0});
    }

    size_t m_recordSize;
    std::vector<Block> m_blocks;
    std::vector<RecordEntry*> m_free;
};

} // namespace kinglet::lists
