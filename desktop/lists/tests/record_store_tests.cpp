#include <algorithm>
#include <gtest/gtest.h>
#include <kinglet/lists/record_store.h>
#include <map>
#include <utility>
#include <vector>

namespace kinglet::lists {
namespace {

// One refresh delivering the keys in the given order (a key twice is one
// entry), each record's first byte set to the key; the entries, by key.
std::map<uint32_t, RecordEntry*> Deliver(CRecordStore& store, const std::vector<uint32_t>& keys) {
    std::map<uint32_t, RecordEntry*> entries;
    store.BeginRefresh();
    for (uint32_t key : keys) {
        bool created = false;
        RecordEntry& entry = store.Fetched(key, &created);
        // A new entry is all zero; a kept one holds the key it was given
        // (no key here is 0).
        EXPECT_EQ(created, entry.bytes[0] == 0) << key;
        EXPECT_EQ(store.Find(key), entry.bytes.get()) << key;
        entry.bytes[0] = static_cast<uint8_t>(key);
        entries[key] = &entry;
    }
    store.EraseNotFetched();
    return entries;
}

std::vector<uint32_t> KeysInOrder(CRecordStore& store) {
    std::vector<uint32_t> keys;
    store.ForEach([&](uint32_t key, RecordEntry& entry) {
        EXPECT_EQ(entry.bytes[0], static_cast<uint8_t>(key));
        keys.push_back(key);
    });
    return keys;
}

TEST(RecordStore, KeysInAnyOrderAreWalkedAscendingAndKeepTheirEntries) {
    CRecordStore store(8);
    const auto first = Deliver(store, {30, 10, 20, 50, 40, 10});
    EXPECT_EQ(first.size(), 5u);
    EXPECT_EQ(KeysInOrder(store), (std::vector<uint32_t>{10, 20, 30, 40, 50}));
    EXPECT_EQ(store.Count(), 5u);
    EXPECT_EQ(store.LowestKeyRecord(), first.at(10)->bytes.get());

    // 20 vanishes, 5 and 45 arrive (5 out of order); the others are the same
    // entries at the same addresses, each found again and not created.
    const auto second = Deliver(store, {45, 10, 5, 30, 40, 50});
    EXPECT_EQ(KeysInOrder(store), (std::vector<uint32_t>{5, 10, 30, 40, 45, 50}));
    for (uint32_t key : {10u, 30u, 40u, 50u}) {
        EXPECT_EQ(second.at(key), first.at(key)) << key;
        EXPECT_EQ(store.Find(key), first.at(key)->bytes.get()) << key;
    }
    EXPECT_EQ(store.Find(20), nullptr);
    EXPECT_EQ(store.LowestKeyRecord(), second.at(5)->bytes.get());
}

// A read-only walk in the middle of a refresh (entries added and not yet
// settled) still visits every key once, ascending.
TEST(RecordStore, AReadOnlyWalkMergesTheEntriesAddedSinceTheLastSettle) {
    CRecordStore store(8);
    Deliver(store, {20, 40});
    store.BeginRefresh();
    for (uint32_t key : {50u, 20u, 10u, 40u, 30u}) {
        bool created = false;
        store.Fetched(key, &created).bytes[0] = static_cast<uint8_t>(key);
    }
    std::vector<uint32_t> keys;
    std::as_const(store).ForEach([&](uint32_t key, const RecordEntry& entry) {
        EXPECT_EQ(entry.bytes[0], static_cast<uint8_t>(key));
        keys.push_back(key);
    });
    EXPECT_EQ(keys, (std::vector<uint32_t>{10, 20, 30, 40, 50}));
}

// The counts behind the passes a refresh leaves out: every entry fetched
// erases nothing, and every entry shown leaves none to insert.
TEST(RecordStore, EntriesFetchedAndShownAreCountedOncePerRefresh) {
    CRecordStore store(4);
    Deliver(store, {1, 2, 3});
    store.BeginRefresh();
    bool created = false;
    RecordEntry& one = store.Fetched(1, &created);
    store.Fetched(1, &created); // the same key twice counts once
    RecordEntry& three = store.Fetched(3, &created);
    store.MarkShown(one);
    store.MarkShown(one);
    store.MarkShown(three);
    EXPECT_FALSE(store.AllShown());
    store.EraseNotFetched();
    EXPECT_EQ(KeysInOrder(store), (std::vector<uint32_t>{1, 3}));
    EXPECT_TRUE(store.AllShown());
    store.BeginRefresh();
    EXPECT_FALSE(store.AllShown());
}

TEST(RecordStore, AnOutOfOrderKeyIsFoundBeforeTheStoreIsWalked) {
    CRecordStore store(4);
    store.BeginRefresh();
    bool created = false;
    RecordEntry& high = store.Fetched(9, &created);
    RecordEntry& low = store.Fetched(3, &created);
    EXPECT_TRUE(created);
    EXPECT_EQ(store.Find(3), low.bytes.get());
    EXPECT_EQ(store.LowestKeyRecord(), low.bytes.get());
    EXPECT_EQ(&store.Fetched(3, &created), &low);
    EXPECT_FALSE(created);
    EXPECT_EQ(&store.Fetched(9, &created), &high);
    EXPECT_FALSE(created);
    EXPECT_EQ(store.Count(), 2u);
}

// Over many entries, and with keys vanishing and new ones arriving after
// them, the kept entries keep their addresses and every byte of their records
// (no two entries share bytes), and a new entry starts with all its bytes zero
// (wherever the store makes it).
TEST(RecordStore, EntriesOverManyBlocksKeepTheirBytesAndReusedOnesStartZero) {
    constexpr size_t kRecordSize = 552;
    constexpr uint32_t kKeys = 1000;
    CRecordStore store(kRecordSize);
    // Every byte of a key's record, after the store has filled it.
    const auto fill = [](uint32_t key, uint8_t* bytes) {
        for (size_t i = 0; i < kRecordSize; ++i) {
            bytes[i] = static_cast<uint8_t>(key * 7 + i);
        }
    };
    const auto holds = [](uint32_t key, const uint8_t* bytes) {
        for (size_t i = 0; i < kRecordSize; ++i) {
            if (bytes[i] != static_cast<uint8_t>(key * 7 + i)) {
                return false;
            }
        }
        return true;
    };
    // One refresh of the keys [first, last] that pass keep; new records are
    // all zero when they arrive and are then filled.
    const auto refresh = [&](uint32_t first, uint32_t last, auto keep) {
        std::map<uint32_t, RecordEntry*> entries;
        store.BeginRefresh();
        for (uint32_t key = first; key <= last; ++key) {
            if (!keep(key)) {
                continue;
            }
            bool created = false;
            RecordEntry& entry = store.Fetched(key, &created);
            if (created) {
                EXPECT_TRUE(std::all_of(entry.bytes.get(), entry.bytes.get() + kRecordSize,
                                        [](uint8_t b) { return b == 0; }))
                    << key;
                fill(key, entry.bytes.get());
            }
            entries[key] = &entry;
        }
        store.EraseNotFetched();
        return entries;
    };
    const auto first = refresh(1, kKeys, [](uint32_t) { return true; });
    // The odd keys vanish; then as many new keys arrive, in the freed places.
    const auto even = [](uint32_t key) { return key % 2 == 0; };
    refresh(2, kKeys, even);
    const auto second =
        refresh(2, kKeys + kKeys / 2, [&](uint32_t key) { return even(key) || key > kKeys; });
    EXPECT_EQ(store.Count(), static_cast<size_t>(kKeys));
    for (const auto& [key, entry] : second) {
        EXPECT_TRUE(holds(key, entry->bytes.get())) << key;
        if (key <= kKeys) {
            EXPECT_EQ(entry, first.at(key)) << key;
        }
    }
    store.Clear();
    const auto third = refresh(1, 20, [](uint32_t) { return true; });
    EXPECT_EQ(store.Count(), third.size());
    for (const auto& [key, entry] : third) {
        EXPECT_TRUE(holds(key, entry->bytes.get())) << key;
    }
}

} // namespace
} // namespace kinglet::lists
