#pragma once

#include <cstdint>
#include <kinglet/protocol/protocol.h>
#include <utility>
#include <vector>

// Wire records for scripted replies, filled through the protocol's writable views.
namespace kinglet::lists::actions::testing {

// The bytes are filled in place: with GCC 12 at -O2, a record object on the
// stack filled through its writable view inside a lambda was seen to lose
// the stores (scalar replacement of the aggregate), so none is made here.
template <class Record> using RefOf = decltype(std::declval<Record&>().ref());

template <class Record, class Fill> std::vector<uint8_t> Make(Fill&& fill) {
    std::vector<uint8_t> bytes(Record::kSize, 0);
    RefOf<Record> ref(bytes.data());
    fill(ref);
    return bytes;
}

// The end-of-list record of a record type.
template <class Record> std::vector<uint8_t> EndOf() {
    std::vector<uint8_t> bytes(Record::kSize, 0);
    RefOf<Record>(bytes.data()).MakeEndOfList();
    return bytes;
}

} // namespace kinglet::lists::actions::testing
