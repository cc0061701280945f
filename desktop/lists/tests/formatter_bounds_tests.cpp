// Every column of every catalogue over records the device could send: random
// bytes and records without a single terminator. Cells stay within the buffer,
// text cells within their field, and (under the sanitizer preset) no formatter
// or comparator reads a byte outside the record.
#include <cstring>
#include <gtest/gtest.h>
#include <kinglet/lists/column_catalogues.h>
#include <kinglet/lists/formatters.h>
#include <random>
#include <vector>

namespace kinglet::lists {
namespace {

struct Catalogue {
    const char* kind;
    const CColumnSet* columns;
    size_t recordSize; // what the kind's store keeps per record
};

std::vector<Catalogue> Catalogues() {
    return {
        {"process", &ProcessColumnSet(), 1156},  {"thread ARM", ThreadColumnSet(5), 824},
        {"thread x86", ThreadColumnSet(0), 824}, {"module", &ModuleColumnSet(), 1636},
        {"handle", &HandleColumnSet(), 1168},    {"window", &WindowColumnSet(), 1152},
        {"heap", &HeapColumnSet(), 36},          {"memory", &MemoryColumnSet(), 552},
    };
}

// Records filled by `fill`, each in its own exactly sized allocation.
template <class Fill> std::vector<std::vector<uint8_t>> Records(size_t size, int count, Fill fill) {
    std::vector<std::vector<uint8_t>> records;
    for (int i = 0; i < count; ++i) {
        std::vector<uint8_t> record(size);
        fill(record);
        records.push_back(std::move(record));
    }
    return records;
}

void CheckEveryColumn(const Catalogue& catalogue,
                      const std::vector<std::vector<uint8_t>>& records) {
    ASSERT_NE(catalogue.columns, nullptr) << catalogue.kind;
    for (const ColumnDesc& column : catalogue.columns->GetColumns()) {
        ASSERT_LE(column.offset + column.size, catalogue.recordSize) << catalogue.kind;
        for (const auto& record : records) {
            const FieldRef field{record, column.offset, column.size};
            for (const uint16_t os : {4, 5}) {
                FormatBuffer cell;
                column.formatter(cell, field, FormatContext{os, 5});
                EXPECT_LE(cell.Length(), FormatBuffer::kCapacity);
                if (column.formatter == FormatText) {
                    EXPECT_LE(cell.Length(), column.size / 2) << catalogue.kind;
                }
            }
            const FieldRef other{records.front(), column.offset, column.size};
            const int order = column.comparator(field, other);
            EXPECT_TRUE((order >= -1 && order <= 1) || column.comparator == CompareTotalTime);
        }
    }
}

TEST(FormatterBounds, RandomRecordsOfEveryKind) {
    std::mt19937 random(20261218);
    for (const Catalogue& catalogue : Catalogues()) {
        CheckEveryColumn(catalogue, Records(catalogue.recordSize, 40, [&](auto& record) {
                             for (auto& byte : record) {
                                 byte = static_cast<uint8_t>(random());
                             }
                         }));
    }
}

TEST(FormatterBounds, RecordsWithoutAnyTerminator) {
    for (const Catalogue& catalogue : Catalogues()) {
        CheckEveryColumn(catalogue, Records(catalogue.recordSize, 2, [](auto& record) {
                             std::fill(record.begin(), record.end(), uint8_t{'A'});
                         }));
    }
}

// Object names and command lines read one field of the record, never to its end.
TEST(FormatterBounds, NamesOfFullRecordsStopAtTheirField) {
    std::vector<uint8_t> handle(1168, 'A');
    const uint32_t types[] = {4, 5, 6, 13, 14};
    for (const uint32_t type : types) {
        std::memcpy(&handle[20], &type, 4);
        FormatBuffer cell;
        FormatObjectName(cell, FieldRef{handle, 36, 4}, FormatContext{5, 5});
        EXPECT_EQ(cell.Length(), 260u) << type;
    }
    std::vector<uint8_t> process(1156, 'A');
    FormatBuffer commandLine;
    FormatCommandLine(commandLine, FieldRef{process, 636, 520}, FormatContext{5, 5});
    EXPECT_EQ(commandLine.Length(), 0u); // a path filling the area has no command line
}

} // namespace
} // namespace kinglet::lists
