#include "fake_list_control.h"

#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <kinglet/lists/device_list_kind.h>
#include <kinglet/profile/profile_file.h>
#include <kinglet/protocol/record.h>

namespace kinglet::lists {
namespace {

using testing::FakeListControl;

// A small device object for the tests: a marker (0 ends the list), key,
// value and owner.
#define KINGLET_TEST_OBJECT_FIELDS(F)                                                              \
    F(Marker, U32, 0)                                                                              \
    F(Key, U32, 4)                                                                                 \
    F(Value, U32, 8)                                                                               \
    F(Owner, U32, 12)
KINGLET_RECORD(TestObject, 16, protocol::kFirstWordZero, KINGLET_TEST_OBJECT_FIELDS);

constexpr size_t kRecordSize = TestObjectLayout::kSize;
using Record = std::array<uint8_t, kRecordSize>;

Record MakeRecord(uint32_t key, uint32_t value, uint32_t marker = 16) {
    Record r{};
    TestObjectRef object(r.data());
    object.SetMarker(marker);
    object.SetKey(key);
    object.SetValue(value);
    return r;
}

void FormatNumber(FormatBuffer& out, const FieldRef& field, const FormatContext&) {
    out.AppendAscii(std::to_string(field.U32()));
}

int CompareNumber(const FieldRef& a, const FieldRef& b) {
    return a.U32() < b.U32() ? -1 : a.U32() > b.U32() ? 1 : 0;
}

constexpr ColumnDesc kColumns[] = {
    {u"Key", 100, TestObjectLayout::Key, FormatNumber, CompareNumber},
    {u"Value", 80, TestObjectLayout::Value, FormatNumber, CompareNumber},
    {u"Owner", 60, TestObjectLayout::Owner, FormatNumber, CompareNumber},
};
constexpr int32_t kDefaults[] = {0, 1};
const CTableColumnSet kArmSet(kColumns, kDefaults, 1);
const CTableColumnSet kX86Set(std::span<const ColumnDesc>(kColumns).first(2),
                              std::span<const int32_t>(kDefaults).first(1));

// A link whose replies are scripted record by record.
class ScriptedLink : public IListLink {
public:
    bool IsConnected() const override { return connected; }
    uint16_t CpuArchitecture() const override { return architecture; }
    uint16_t OsMajor() const override { return 5; }
    bool SendListRequest(uint32_t command, uint32_t param) override {
        requests.push_back({command, param});
        return connected;
    }
    bool ReadReply(std::span<uint8_t> bytes) override {
        if (reply.empty()) {
            return false;
        }
        EXPECT_EQ(bytes.size(), kRecordSize);
        std::memcpy(bytes.data(), reply.front().data(), bytes.size());
        reply.pop_front();
        return true;
    }
    void Script(std::initializer_list<Record> records) {
        reply.assign(records.begin(), records.end());
        reply.push_back(MakeRecord(0, 0, 0));
    }

    bool connected = true;
    uint16_t architecture = 5;
    std::vector<std::pair<uint32_t, uint32_t>> requests;
    std::deque<Record> reply;
};

class Environment : public IKindEnvironment {
public:
    IListLink* ListLink() override { return &link; }
    uint32_t SelectedProcessId() override { return selectedProcess; }
    bool ViewGlobalMemory() override { return false; }

    ScriptedLink link;
    uint32_t selectedProcess = 0x42;
};

class TestKind : public CDeviceListKind {
public:
    explicit TestKind(IKindEnvironment& environment)
        : CDeviceListKind(u"Test", 9, kRecordSize, environment) {}

protected:
    ListRequest Request() const override { return {0x00990001, Environment().SelectedProcessId()}; }
    uint32_t KeyOffset() const override { return 4; }
    const CColumnSet* ColumnSetFor(uint16_t architecture) const override {
        return architecture == 5 ? &kArmSet : architecture == 0 ? &kX86Set : nullptr;
    }
    bool Highlights(const uint8_t* record) const override { return record[8] == 7; }
};

struct DeviceListKind : ::testing::Test {
    DeviceListKind() : kind(environment) {}

    std::vector<std::u16string> Column(int position) {
        std::vector<std::u16string> texts;
        for (int row = 0; row < list.RowCount(); ++row) {
            texts.emplace_back(kind.GetCellText(row, position));
        }
        return texts;
    }

    Environment environment;
    TestKind kind;
    FakeListControl list;
};

TEST_F(DeviceListKind, AttachBuildsDefaultHeaderSortsAndFills) {
    environment.link.Script({MakeRecord(3, 30), MakeRecord(1, 50), MakeRecord(2, 10)});
    kind.Attach(&list);
    ASSERT_EQ(list.columns.size(), 2u);
    EXPECT_EQ(list.columns[0].name, u"Key");
    EXPECT_EQ(list.columns[1].name, u"Value");
    EXPECT_EQ(list.columns[1].width, 500 - 100);     // the last column fills the window
    EXPECT_EQ(list.columns[1].arrow, SortArrow::Up); // default sort column 1, ascending
    EXPECT_EQ(Column(1), (std::vector<std::u16string>{u"10", u"30", u"50"}));
    EXPECT_EQ(environment.link.requests.back(), (std::pair<uint32_t, uint32_t>{0x00990001, 0x42}));
}

TEST_F(DeviceListKind, IdenticalDataTwiceTouchesNoRow) {
    environment.link.Script({MakeRecord(1, 5), MakeRecord(2, 6)});
    kind.Attach(&list);
    list.ResetCounts();
    environment.link.Script({MakeRecord(1, 5), MakeRecord(2, 6)});
    kind.Refresh();
    EXPECT_EQ(list.inserts, 0);
    EXPECT_EQ(list.deletes, 0);
    EXPECT_EQ(list.repaints, 0);
    EXPECT_EQ(list.RowCount(), 2);
}

// Records that come again unchanged still fill a list that holds none of
// their rows: another list attached, or the rows emptied since.
TEST_F(DeviceListKind, UnchangedRecordsStillFillAListWithoutTheirRows) {
    environment.link.Script({MakeRecord(2, 6), MakeRecord(1, 5)});
    kind.Attach(&list);
    FakeListControl other;
    environment.link.Script({MakeRecord(2, 6), MakeRecord(1, 5)});
    kind.Attach(&other);
    EXPECT_EQ(other.RowCount(), 2);
    other.DeleteRow(0);
    environment.link.Script({MakeRecord(2, 6), MakeRecord(1, 5)});
    kind.Refresh();
    ASSERT_EQ(other.RowCount(), 2);
    EXPECT_EQ(kind.GetCellText(0, 1), u"5");
    EXPECT_EQ(kind.GetCellText(1, 1), u"6");
}

TEST_F(DeviceListKind, ChangedRecordRepaintsOnceAndKeepsItsRow) {
    environment.link.Script({MakeRecord(1, 5), MakeRecord(2, 6)});
    kind.Attach(&list);
    const RowData before = list.RowDataAt(0);
    list.ResetCounts();
    environment.link.Script({MakeRecord(1, 9), MakeRecord(2, 8)});
    kind.Refresh();
    EXPECT_EQ(list.repaints, 1);
    EXPECT_EQ(list.inserts + list.deletes, 0);
    EXPECT_EQ(Column(1), (std::vector<std::u16string>{u"8", u"9"}));
    EXPECT_TRUE(list.RowDataAt(0) == before || list.RowDataAt(1) == before);
}

// A change that leaves every sort key as it was repaints that record's row
// alone, and the rows keep their order without a sort.
TEST_F(DeviceListKind, AChangeOutsideTheSortKeyRepaintsItsRowOnly) {
    Record first = MakeRecord(1, 5), second = MakeRecord(2, 6), third = MakeRecord(3, 7);
    environment.link.Script({first, second, third});
    kind.Attach(&list);
    const RowData middle = list.RowDataAt(1);
    list.ResetCounts();
    TestObjectRef(second.data()).SetOwner(0x77);
    environment.link.Script({first, second, third});
    kind.Refresh();
    EXPECT_EQ(list.repaintedRows, (std::vector<int>{1}));
    EXPECT_EQ(list.repaints + list.sorts + list.inserts + list.deletes, 0);
    EXPECT_EQ(list.RowDataAt(1), middle);
    EXPECT_EQ(TestObjectView(list.RowDataAt(1)->bytes.get()).Owner(), 0x77u);
}

// A kind attached to no list control still keeps its store up to date.
TEST_F(DeviceListKind, ARefreshWithoutAListKeepsTheStore) {
    TestKind detached(environment);
    environment.link.Script({MakeRecord(1, 5), MakeRecord(2, 6)});
    detached.Attach(nullptr);
    environment.link.Script({MakeRecord(1, 9), MakeRecord(3, 6)});
    detached.Refresh();
    EXPECT_EQ(detached.Store().Count(), 2u);
    ASSERT_NE(detached.Store().Find(1), nullptr);
    EXPECT_EQ(TestObjectView(detached.Store().Find(1)).Value(), 9u);
}

TEST_F(DeviceListKind, VanishedObjectLosesItsRowAndTheSelectionStays) {
    environment.link.Script({MakeRecord(1, 1), MakeRecord(2, 2), MakeRecord(3, 3)});
    kind.Attach(&list);
    list.SetRowSelected(2, true); // key 3
    environment.link.Script({MakeRecord(2, 2), MakeRecord(3, 3)});
    kind.Refresh();
    EXPECT_EQ(Column(0), (std::vector<std::u16string>{u"2", u"3"}));
    ASSERT_NE(kind.SelectedRecord(), nullptr);
    EXPECT_EQ(kind.SelectedRecord()[4], 3);
    EXPECT_EQ(kind.Store().Count(), 2u);
}

TEST_F(DeviceListKind, KeyZeroIsStoredButNeverShown) {
    environment.link.Script({MakeRecord(0, 1), MakeRecord(4, 2)});
    kind.Attach(&list);
    EXPECT_EQ(kind.Store().Count(), 2u);
    EXPECT_EQ(Column(0), (std::vector<std::u16string>{u"4"}));
}

TEST_F(DeviceListKind, ShortReplyKeepsWhatArrivedAndNothingWithoutLinkOrProcess) {
    environment.link.reply.assign({MakeRecord(1, 1), MakeRecord(2, 2)}); // no end record
    kind.Attach(&list);
    EXPECT_EQ(list.RowCount(), 2);
    environment.selectedProcess = 0;
    const size_t requests = environment.link.requests.size();
    kind.Refresh();
    EXPECT_EQ(environment.link.requests.size(), requests);
    EXPECT_EQ(list.RowCount(), 0);
    EXPECT_TRUE(kind.Store().Empty());
}

TEST_F(DeviceListKind, AnotherProcessEmptiesTheListAtOnce) {
    environment.link.Script({MakeRecord(1, 1)});
    kind.Attach(&list);
    list.ResetCounts();
    environment.selectedProcess = 0x43;
    environment.link.Script({MakeRecord(1, 1)}); // same key in the other process
    kind.Refresh();
    EXPECT_EQ(list.clears, 1);
    EXPECT_EQ(list.inserts, 1);
}

TEST_F(DeviceListKind, HeaderClicksToggleAndMoveTheArrow) {
    environment.link.Script({MakeRecord(1, 20), MakeRecord(2, 10)});
    kind.Attach(&list);
    kind.OnColumnClick(1); // same column again: descending
    EXPECT_EQ(list.columns[1].arrow, SortArrow::Down);
    EXPECT_EQ(Column(1), (std::vector<std::u16string>{u"20", u"10"}));
    kind.OnColumnClick(0); // another column: ascending there, arrow moved
    EXPECT_EQ(list.columns[0].arrow, SortArrow::Up);
    EXPECT_EQ(list.columns[1].arrow, SortArrow::None);
    EXPECT_EQ(Column(0), (std::vector<std::u16string>{u"1", u"2"}));
}

TEST_F(DeviceListKind, ArchitectureChangeResetsColumnsAndUnknownIdsAreDropped) {
    kind.Shown() = {2, 77, 0}; // 77 names no column
    kind.Attach(&list);
    EXPECT_EQ(kind.Shown(), (std::vector<int32_t>{2, 0}));
    environment.link.architecture = 0;
    kind.Attach(nullptr);
    EXPECT_EQ(kind.Shown(), (std::vector<int32_t>{0}));
    ASSERT_EQ(list.columns.size(), 1u);
    environment.link.architecture = 3; // no column set for this processor: no request
    const size_t requests = environment.link.requests.size();
    kind.Attach(nullptr);
    EXPECT_EQ(environment.link.requests.size(), requests);
}

TEST_F(DeviceListKind, HighlightFollowsTheKindsRule) {
    environment.link.Script({MakeRecord(1, 7), MakeRecord(2, 8)});
    kind.Attach(&list);
    EXPECT_TRUE(kind.RowHighlight(0).has_value());
    EXPECT_FALSE(kind.RowHighlight(1).has_value());
}

TEST(ListKindLayout, SavedLayoutRoundTripsAndADamagedOneIsIgnored) {
    const auto folder =
        std::filesystem::temp_directory_path() / ("kinglet-lists-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const auto path = folder / "layout.ini";
    shell::PrivateProfileFile profile(path);
    Environment environment;
    {
        TestKind kind(environment);
        kind.Shown() = {2, 0};
        kind.SaveSettings(profile);
    }
    {
        TestKind kind(environment);
        kind.LoadSettings(profile);
        EXPECT_EQ(kind.Shown(), (std::vector<int32_t>{2, 0}));
    }
    // Alter the last letter pair (the check byte) of the stored value.
    std::string text;
    {
        std::ifstream in(path);
        text.assign(std::istreambuf_iterator<char>(in), {});
    }
    const size_t eol = text.find('\n', text.find("Column Index="));
    const size_t last = (eol == std::string::npos ? text.size() : eol) - 1;
    text[last] = text[last] == 'A' ? 'B' : 'A';
    std::ofstream(path) << text;
    {
        TestKind kind(environment);
        kind.LoadSettings(profile);
        EXPECT_TRUE(kind.Shown().empty());
    }
    std::filesystem::remove_all(folder);
}

} // namespace
} // namespace kinglet::lists
