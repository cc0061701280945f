// The Debug Zones Settings action on the default emulated device: the zones
// of a process and of a module read, changed in the dialog's model and sent.
#include "emulated_device_suite.h"
#include "kinglet/debug_zones/debug_zone_edit.h"
#include "kinglet/debug_zones/link_debug_zone_requests.h"
#include "kinglet/link/requests.h"
#include "kinglet/protocol/command_catalogue.h"
#include "kinglet/protocol/module_record.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace kinglet::debug_zones {
namespace {

// Drives the action through the real link requests against the emulated device; only the dialog
// window is replaced, by a function that clicks and returns OK.
class DebugZonesOnTheDevice : public tools::testing::EmulatedDeviceSuite {
protected:
    // The handle of a module of a process.
    uint32_t ModuleHandle(uint32_t processId, std::u16string_view name) {
        // Stays 0 when no module has the name, the same answer as for a failed request, so callers
        // check for nonzero.
        uint32_t handle = 0;
        if (!Device().ListLink().SendListRequest(protocol::CMD_LIST_MODULES, processId)) {
            return 0;
        }
        protocol::ModuleRecord record;
        const auto bytes = record.bytes();
        // Reads up to the end record even after a match, so no records of this list are left in
        // the link for the next request.
        while (Device().ListLink().ReadReply(
                   {reinterpret_cast<uint8_t*>(bytes.data()), bytes.size()}) &&
               !record.view().IsEndOfList()) {
            if (record.view().ModuleName() == name) {
                handle = record.view().ModuleHandle();
            }
        }
        return handle;
    }

    // Reads the mask back from the device with a fresh query, so a check sees what was stored and
    // not what the dialog's model holds.
    uint32_t MaskOf(ZoneTarget target, uint32_t id) {
        protocol::DebugZoneRecord record;
        // A failed query gives 0xDEAD, which matches no mask the tests expect, so it cannot pass
        // for a real answer.
        return requests.Query(target, id, record) ? record.view().ZoneMask() : 0xDEAD;
    }

    // Runs the action with the user's clicks and leaves with OK.
    ZoneEditOutcome Edit(ZoneTarget target, uint32_t id,
                         const std::function<void(DebugZoneSettings&)>& clicks) {
        return EditDebugZones(requests, target, id, [&](DebugZoneSettings& settings) {
            // Taken before the clicks on each run; it keeps the caption of the last dialog that
            // was opened.
            caption = settings.Caption();
            clicks(settings);
            return true;
        });
    }

    LinkDebugZoneRequests requests;
    std::string caption;
};

// The steps build on each other: each edit starts from the mask the one before left on the device,
// so their order matters.
TEST_F(DebugZonesOnTheDevice, AProcessAndAModuleChangedThroughTheDialog) {
    const uint32_t deviceExe = Device().ProcessIdOf(u"device.exe");
    ASSERT_NE(deviceExe, 0u);
    ASSERT_EQ(MaskOf(ZoneTarget::Process, deviceExe), 0x8001u); // as its profile sets it

    EXPECT_EQ(Edit(ZoneTarget::Process, deviceExe, [](DebugZoneSettings&) {}),
              ZoneEditOutcome::Unchanged);
    EXPECT_EQ(caption, "DEVICE - Debug Zones Settings Dialog");
    // Bit 5 is 0x20, so 0x8001 becomes 0x8021.
    EXPECT_EQ(
        Edit(ZoneTarget::Process, deviceExe, [](DebugZoneSettings& s) { s.SetChecked(5, true); }),
        ZoneEditOutcome::Sent);
    EXPECT_EQ(MaskOf(ZoneTarget::Process, deviceExe), 0x8021u);
    // Clearing leaves 0, which differs from 0x8021 and must therefore be sent; 0 is a valid mask,
    // not a sign of no change.
    EXPECT_EQ(Edit(ZoneTarget::Process, deviceExe, [](DebugZoneSettings& s) { s.ClearAll(); }),
              ZoneEditOutcome::Sent);
    EXPECT_EQ(MaskOf(ZoneTarget::Process, deviceExe), 0u);

    const uint32_t coredll = ModuleHandle(deviceExe, u"coredll.dll");
    // Stops here when the module was not found, as the edits below need its handle for their id.
    ASSERT_NE(coredll, 0u);
    EXPECT_EQ(Edit(ZoneTarget::Module, coredll, [](DebugZoneSettings& s) { s.SelectAll(); }),
              ZoneEditOutcome::Sent);
    EXPECT_EQ(caption, "COREDLL - Debug Zones Settings Dialog");
    EXPECT_EQ(MaskOf(ZoneTarget::Module, coredll), 0xFFFFu);

    // Bits 16 to 31 set by someone else are cleared by an untouched OK.
    ASSERT_TRUE(link::DevSetDebugZones(0x80010003, coredll, false));
    // Shows that the device keeps and returns all 32 bits, which the next step relies on.
    ASSERT_EQ(MaskOf(ZoneTarget::Module, coredll), 0x80010003u);
    // The boxes hold 0x80010003 & 0xFFFF = 0x3, which differs from the old mask, so OK sends it
    // without a click.
    EXPECT_EQ(Edit(ZoneTarget::Module, coredll, [](DebugZoneSettings&) {}), ZoneEditOutcome::Sent);
    EXPECT_EQ(MaskOf(ZoneTarget::Module, coredll), 0x3u);
}

// The device refuses the query for this process, so the action ends before the dialog.
TEST_F(DebugZonesOnTheDevice, ATargetWithoutZonesOpensNothing) {
    const uint32_t calc = Device().ProcessIdOf(u"calc.exe");
    ASSERT_NE(calc, 0u);
    bool opened = false;
    EXPECT_EQ(EditDebugZones(requests, ZoneTarget::Process, calc,
                             [&](DebugZoneSettings&) { return opened = true; }),
              ZoneEditOutcome::QueryFailed);
    EXPECT_FALSE(opened);
    // A refused query must not cost the connection, or later requests would fail too.
    EXPECT_TRUE(Device().IsConnected());
}

} // namespace
} // namespace kinglet::debug_zones
