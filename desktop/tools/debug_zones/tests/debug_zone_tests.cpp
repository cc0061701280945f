// The zone boxes, the mask OK sends and the action around the dialog.
#include "kinglet/debug_zones/debug_zone_edit.h"

#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <vector>

namespace kinglet::debug_zones {
namespace {

// Builds the record a query would answer. The mask is stored as given, so a case can also set bits
// above 15, which have no box.
protocol::DebugZoneRecord ZoneRecord(uint32_t mask) {
    protocol::DebugZoneRecord record;
    protocol::DebugZoneRef ref = record.ref();
    ref.SetModuleName(u"COREDLL");
    const char16_t* names[] = {u"Init",    u"Deinit",   u"Open",    u"Close",  u"Read",   u"Write",
                               u"IOCtl",   u"Power",    u"Alloc",   u"Memory", u"Thread", u"Misc",
                               u"Verbose", u"Function", u"Warning", u"Error"};
    for (uint32_t zone = 0; zone < kZoneCount; ++zone) {
        protocol::SetZoneName(ref, zone, names[zone]);
    }
    ref.SetZoneMask(mask);
    return record;
}

// The device's side of the dialog: the record a query answers and the masks sent.
class ZoneRequests final : public IDebugZoneRequests {
public:
    // While this is empty, Query fails and leaves the caller's record untouched.
    std::optional<protocol::DebugZoneRecord> answer;
    std::vector<uint32_t> sent;
    bool Query(ZoneTarget, uint32_t, protocol::DebugZoneRecord& record) override {
        if (answer) {
            record = *answer;
        }
        return answer.has_value();
    }
    // Notes the mask and reports success, so an edit that gets this far ends as Sent.
    bool Set(ZoneTarget, uint32_t, uint32_t mask) override {
        sent.push_back(mask);
        return true;
    }
};

// 0x8005 is 0x8000 + 0x4 + 0x1, that is bits 15, 2 and 0, so just those three boxes are checked.
TEST(DebugZoneSettings, BoxesShowTheNamesAndTheMask) {
    const DebugZoneSettings settings(ZoneRecord(0x8005));
    EXPECT_EQ(settings.Caption(), "COREDLL - Debug Zones Settings Dialog");
    EXPECT_EQ(settings.ZoneName(0), "Init");
    EXPECT_EQ(settings.ZoneName(15), "Error");
    std::vector<uint32_t> checked;
    for (uint32_t zone = 0; zone < kZoneCount; ++zone) {
        if (settings.Checked(zone)) {
            checked.push_back(zone);
        }
    }
    EXPECT_EQ(checked, (std::vector<uint32_t>{0, 2, 15}));
}

// Zones run across the rows first: 5 / 2 gives row 2 and 5 % 2 gives column 1. Zone 14 opens the
// last row, 7, in the left column.
TEST(DebugZoneSettings, ZoneFiveIsTheRightBoxOfTheThirdRow) {
    EXPECT_EQ(PlaceOfZone(5).row, 2);
    EXPECT_EQ(PlaceOfZone(5).column, 1);
    EXPECT_EQ(PlaceOfZone(0).row, 0);
    EXPECT_EQ(PlaceOfZone(0).column, 0);
    EXPECT_EQ(PlaceOfZone(14).row, 7);
    EXPECT_EQ(PlaceOfZone(14).column, 0);
}

// Runs the whole action once per case, with a function in place of the user's clicks and OK at the
// end.
TEST(DebugZoneEdit, WhatOkSends) {
    struct Case {
        const char* what;
        uint32_t oldMask;
        std::function<void(DebugZoneSettings&)> user;
        // The masks expected at the device, in order; an empty list means that Set is not called.
        std::vector<uint32_t> sent;
    };
    // An untouched 0x8005 equals the old mask and is not sent. 0x80018005 loses its upper bits
    // when the boxes are read, becomes 0x8005, differs from the old mask and is sent without a
    // click.
    const Case cases[] = {
        {"untouched, zones 0 to 15 only", 0x8005, [](DebugZoneSettings&) {}, {}},
        {"untouched with upper bits set: they are cleared",
         0x80018005,
         [](DebugZoneSettings&) {},
         {0x8005}},
        {"Clear All", 0x8005, [](DebugZoneSettings& s) { s.ClearAll(); }, {0}},
        {"Select All", 0x8005, [](DebugZoneSettings& s) { s.SelectAll(); }, {0xFFFF}},
        {"one box checked and one cleared",
         0x0001,
         [](DebugZoneSettings& s) {
             // Clearing bit 0 of 0x0001 leaves 0, and setting bit 5 then gives 0x0020.
             s.SetChecked(0, false);
             s.SetChecked(5, true);
         },
         {0x0020}},
        {"changed back to where it was",
         0x0001,
         [](DebugZoneSettings& s) {
             // The mask goes from 0xFFFF to 0 to 0x0001, the old value. Only the end result is
             // compared, so clicks that cancel out send nothing.
             s.SelectAll();
             s.ClearAll();
             s.SetChecked(0, true);
         },
         {}},
    };
    for (const Case& c : cases) {
        ZoneRequests requests;
        requests.answer = ZoneRecord(c.oldMask);
        const auto outcome =
            EditDebugZones(requests, ZoneTarget::Module, 0x1000, [&](DebugZoneSettings& settings) {
                c.user(settings);
                return true;
            });
        EXPECT_EQ(requests.sent, c.sent) << c.what;
        // The outcome must agree with the sent list: nothing sent means Unchanged, not merely a
        // missing call.
        EXPECT_EQ(outcome, c.sent.empty() ? ZoneEditOutcome::Unchanged : ZoneEditOutcome::Sent)
            << c.what;
    }
}

// Both runs share one fake, so the check of the sent list at the end covers the cancelled and the
// failed run together.
TEST(DebugZoneEdit, CancelAndAFailedQuerySendNothing) {
    ZoneRequests requests;
    requests.answer = ZoneRecord(0x1);
    EXPECT_EQ(EditDebugZones(requests, ZoneTarget::Process, 0x42,
                             [](DebugZoneSettings& settings) {
                                 // Changes the mask before cancelling, which shows that the false
                                 // return alone stops the send.
                                 settings.SelectAll();
                                 return false;
                             }),
              ZoneEditOutcome::Cancelled);
    // From here on the query fails, and the dialog must not be run.
    requests.answer.reset();
    bool opened = false;
    EXPECT_EQ(EditDebugZones(requests, ZoneTarget::Process, 0x42,
                             [&](DebugZoneSettings&) { return opened = true; }),
              ZoneEditOutcome::QueryFailed);
    EXPECT_FALSE(opened);
    EXPECT_TRUE(requests.sent.empty());
}

} // namespace
} // namespace kinglet::debug_zones
