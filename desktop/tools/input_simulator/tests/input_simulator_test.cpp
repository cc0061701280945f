// The simulator's records: movement thinning, buttons and wheel at once, keys,
// the Ctrl+Alt+F1 ending and the records that end a simulation.
#include "kinglet/tools/input_records.h"
#include "kinglet/tools/input_simulator.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <vector>

namespace kinglet::tools {
namespace {

namespace wire = kinglet::protocol;

// One flat, comparable shape for mouse, keyboard and other records. Fields that do not belong to a
// kind stay 0, so the defaulted comparison checks a whole record at once. The brace initialisers
// below depend on the field order: type, dx, dy, flags, wheel, key, scan.
struct Sent {
    uint32_t type;
    int32_t dx, dy; // mouse
    uint32_t flags; // mouse flags or key release flag
    uint32_t wheel;
    uint16_t key, scan;
    bool operator==(const Sent&) const = default;
};

Sent Mouse(uint32_t flags, int32_t dx, int32_t dy, uint32_t wheel = 0) {
    return {wire::kInputMouse, dx, dy, flags, wheel, 0, 0};
}
Sent KeyEvent(uint16_t key, uint16_t scan, bool release) {
    return {wire::kInputKeyboard, 0, 0, release ? 2u : 0u, 0, key, scan};
}

class Simulator : public ::testing::Test {
protected:
    // Both callbacks look at the fixture when they run, so a test can change deviceAccepts between
    // two Begin calls and the simulator sees the new answer.
    InputSimulator simulator{[this] { return deviceAccepts; },
                             [this](const wire::InputEventRecord& r) { Record(r); }};

    // Keeps each record twice: raw for checks on its bytes, and decoded in sent for comparing
    // sequences. The type is read first because it decides which view fits the bytes.
    void Record(const wire::InputEventRecord& record) {
        raw.push_back(record);
        const auto view = record.view();
        if (view.Type() == wire::kInputMouse) {
            const wire::MouseInputView m(record.bytes().data());
            sent.push_back(Mouse(m.Flags(), m.Dx(), m.Dy(), m.MouseData()));
        } else if (view.Type() == wire::kInputKeyboard) {
            const wire::KeyboardInputView k(record.bytes().data());
            // Only the flags value 2 counts as a release. KeyEvent turns that back into 2 or 0, so
            // recorded and expected events are built the same way.
            sent.push_back(KeyEvent(k.VirtualKey(), k.ScanCode(), k.Flags() == 2));
        } else {
            // Other kinds, such as the end record, keep only their type here; their payload can be
            // checked through raw.
            sent.push_back({view.Type(), 0, 0, 0, 0, 0, 0});
        }
    }

    bool deviceAccepts = true;
    std::vector<Sent> sent;
    std::vector<wire::InputEventRecord> raw;
};

TEST_F(Simulator, MovesInsideTheIntervalAreMergedIntoTheNextOneSent) {
    // The interval is 10 ms, and (100, 100) is the base for the first displacement, which is why
    // the move to (103, 101) is sent as 3, 1.
    ASSERT_TRUE(simulator.Begin(10, {100, 100}));
    EXPECT_EQ(simulator.StatusText(), "Press Ctrl+Alt+F1 to exit simulation mode...");
    simulator.MouseMove({103, 101}, 5000); // first move: only the displacement since Begin
    simulator.MouseMove({105, 102}, 5005);
    simulator.MouseMove({108, 104}, 5010); // 10 ms is not more than the interval
    // 15 ms have passed since the move sent at 5000, so this one goes out with the movement held
    // back in between: 110 - 103 = 7 and 100 - 101 = -1.
    simulator.MouseMove({110, 100}, 5015);
    // Only 5 ms after the move sent at 5015, so it is held back and no third record appears.
    simulator.MouseMove({111, 100}, 5020);
    EXPECT_EQ(sent, (std::vector<Sent>{Mouse(kMouseMove, 3, 1), Mouse(kMouseMove, 7, -1)}));
}

TEST_F(Simulator, ButtonsAndWheelAreSentAtOnceWithTheirDisplacement) {
    ASSERT_TRUE(simulator.Begin(10, {0, 0}));
    simulator.MouseMove({10, 10}, 1000);
    simulator.MouseMove({12, 13}, 1003); // thinned out
    // A button does not wait for the interval. It carries the movement the thinned move left over:
    // 12 - 10 = 2 and 13 - 10 = 3.
    simulator.MouseButton(MouseAction::LeftDown, {12, 13});
    simulator.MouseButton(MouseAction::LeftUp, {12, 13});
    // The position changed without a MouseMove, so the button record itself carries the step from
    // 12 to 11 as -1.
    simulator.MouseButton(MouseAction::RightDown, {11, 13});
    simulator.MouseButton(MouseAction::RightUp, {11, 13});
    // The signed wheel step travels in an unsigned field, so -120 is expected as its two's
    // complement, 0xFFFFFF88.
    simulator.MouseWheel(-120, {11, 13});
    EXPECT_EQ(sent, (std::vector<Sent>{Mouse(kMouseMove, 10, 10), Mouse(kMouseLeftDown, 2, 3),
                                       Mouse(kMouseLeftUp, 0, 0), Mouse(kMouseRightDown, -1, 0),
                                       Mouse(kMouseRightUp, 0, 0),
                                       Mouse(kMouseWheel, 0, 0, 0xFFFFFF88)}));
}

TEST_F(Simulator, KeysAreSentUntilCtrlAltF1EndsTheSimulation) {
    ASSERT_TRUE(simulator.Begin(10, {0, 0}));
    // The second argument holds the scan code in bits 16 to 23, and bit 31 marks a release:
    // 0x001E0001 is scan code 0x1E pressed, 0xC01E0001 the same key released.
    EXPECT_EQ(simulator.Key('A', 0x001E0001, false, false), KeyOutcome::Sent);
    EXPECT_EQ(simulator.Key('A', 0xC01E0001, false, false), KeyOutcome::Sent);
    EXPECT_EQ(simulator.Key(kVkF1, 0x003B0001, true, false), KeyOutcome::Sent); // no Alt
    EXPECT_FALSE(simulator.MayClose());
    // With Ctrl and Alt both held, the F1 press is not sent. Releases of Shift, Ctrl and Alt with
    // scan code 0 go out instead, followed by the end record.
    EXPECT_EQ(simulator.Key(kVkF1, 0x003B0001, true, true), KeyOutcome::EndedSimulation);
    // The release of that same F1 arrives after the end, so it must add nothing to the list.
    EXPECT_EQ(simulator.Key(kVkF1, 0xC03B0001, true, true), KeyOutcome::NotSimulating);
    EXPECT_EQ(sent, (std::vector<Sent>{KeyEvent('A', 0x1E, false), KeyEvent('A', 0x1E, true),
                                       KeyEvent(kVkF1, 0x3B, false), KeyEvent(kVkShift, 0, true),
                                       KeyEvent(kVkControl, 0, true), KeyEvent(kVkMenu, 0, true),
                                       Sent{wire::kInputEnd, 0, 0, 0, 0, 0, 0}}));
    // The end record is type 100 and nothing else.
    EXPECT_EQ(raw.back().view().Type(), 100u);
    const auto rest = raw.back().view().Payload();
    EXPECT_TRUE(
        std::all_of(rest.begin(), rest.end(), [](std::byte b) { return b == std::byte{0}; }));
    EXPECT_TRUE(simulator.MayClose());
    EXPECT_EQ(simulator.StatusText(), "");
}

TEST_F(Simulator, AnF1ReleaseWhosePressTheDesktopKeptEndsTheSimulation) {
    ASSERT_TRUE(simulator.Begin(10, {0, 0}));
    EXPECT_EQ(simulator.Key(kVkF1, 0x003B0001, false, false), KeyOutcome::Sent);
    EXPECT_EQ(simulator.Key(kVkF1, 0xC03B0001, true, true), KeyOutcome::Sent); // its press was sent
    EXPECT_TRUE(simulator.Simulating());
    EXPECT_EQ(simulator.Key(kVkF1, 0xC03B0001, false, false), KeyOutcome::Sent); // no Ctrl+Alt
    // The earlier press already had its release, so this one has no sent press of its own.
    // Together with Ctrl+Alt it is taken as the ending keys.
    EXPECT_EQ(simulator.Key(kVkF1, 0xC03B0001, true, true), KeyOutcome::EndedSimulation);
    EXPECT_EQ(sent.size(), 3u + 4u); // three F1 events, the three releases and the end record
}

TEST_F(Simulator, NothingIsSentUnlessTheDeviceAcceptedTheStart) {
    deviceAccepts = false;
    EXPECT_FALSE(simulator.Begin(10, {0, 0}));
    // After a refused start, moves, buttons, keys and End must all leave the list empty.
    simulator.MouseMove({5, 5}, 1000);
    simulator.MouseButton(MouseAction::LeftDown, {5, 5});
    EXPECT_EQ(simulator.Key('A', 0, false, false), KeyOutcome::NotSimulating);
    simulator.End();
    EXPECT_TRUE(sent.empty());

    deviceAccepts = true;
    ASSERT_TRUE(simulator.Begin(0, {0, 0}));
    EXPECT_FALSE(simulator.Begin(10, {0, 0})); // already simulating
    simulator.End();
    simulator.End(); // once only
    // The first End sends the same four records as the key ending: three modifier releases and the
    // end record. The refused second Begin and the second End add none.
    EXPECT_EQ(sent.size(), 4u);
}

TEST(InputRecords, LayoutOfTheThreeKinds) {
    const auto mouse = MouseEventRecord(kMouseMove | kMouseWheel, -3, 7, 120);
    const wire::MouseInputView m(mouse.bytes().data());
    EXPECT_EQ(m.Type(), 0u);
    EXPECT_EQ(m.Dx(), -3);
    EXPECT_EQ(m.Dy(), 7);
    EXPECT_EQ(m.MouseData(), 120u);
    // 2049 is 1 + 2048, the move and wheel flags combined in one record.
    EXPECT_EQ(m.Flags(), 2049u);
    EXPECT_EQ(m.Time(), 0u);
    EXPECT_EQ(m.ExtraInfo(), 0u);
    const auto key = KeyEventRecord(0x41, 0x1E, true);
    const wire::KeyboardInputView k(key.bytes().data());
    EXPECT_EQ(k.Type(), 1u);
    EXPECT_EQ(k.VirtualKey(), 0x41);
    EXPECT_EQ(k.ScanCode(), 0x1E);
    EXPECT_EQ(k.Flags(), 2u);
    EXPECT_EQ(KeyEventRecord(0x41, 0x1E, false).view().Type(), 1u);
    // The temporary record lives until the end of the full expression, long enough for the view on
    // its bytes to be read.
    EXPECT_EQ(wire::KeyboardInputView(KeyEventRecord(0x41, 0x1E, false).bytes().data()).Flags(),
              0u);
}

} // namespace
} // namespace kinglet::tools
