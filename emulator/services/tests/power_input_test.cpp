#include "kinglet/emulator/services/input/input_service.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace kinglet::emulator {
namespace {

using namespace std::chrono_literals;

// The mutex guards the list because the listener may be called from a thread other than the one
// that waits.
class Recorder {
public:
    void operator()(PowerState state) {
        std::lock_guard lock(m_mutex);
        m_states.push_back(state);
    }
    // Polls up to 400 times, 5 ms apart, so about two seconds at most. It returns a copy as soon
    // as at least the wanted number of states is there; on a timeout it returns what has come so
    // far, and the caller's comparison then fails with the list shown instead of hanging.
    std::vector<PowerState> wait(size_t count) {
        for (int i = 0; i < 400; ++i) {
            {
                // The inner scope frees the lock before the sleep; held through it, the lock would
                // keep the listener from adding the awaited state.
                std::lock_guard lock(m_mutex);
                if (m_states.size() >= count)
                    return m_states;
            }
            std::this_thread::sleep_for(5ms);
        }
        std::lock_guard lock(m_mutex);
        return m_states;
    }

private:
    std::mutex m_mutex;
    std::vector<PowerState> m_states;
};

// A power manager whose announcements and reboots are recorded.
struct WatchedPower {
    explicit WatchedPower(std::chrono::milliseconds suspendTime) : power(log, suspendTime) {
        power.addListener([this](PowerState s) { recorder(s); });
        power.setRebootHandler([this] { ++reboots; });
    }
    DeviceLog log;
    Recorder recorder;
    std::atomic<int> reboots = 0;
    PowerManager power; // last: its worker ends before the others go
};

TEST(Power, SuspendResumesByItselfResetRebootsAndOffStaysOff) {
    WatchedPower watched(30ms);
    auto& [log, recorder, reboots, power] = watched;

    EXPECT_EQ(power.setSystemPowerState(u"", powerflag::kSuspend, powerflag::kForce), 0u);
    EXPECT_EQ(recorder.wait(2), (std::vector<PowerState>{PowerState::Suspended, PowerState::On}));

    EXPECT_EQ(power.setSystemPowerState(u"", powerflag::kReset, 0), 0u);
    EXPECT_EQ(recorder.wait(4), (std::vector<PowerState>{PowerState::Suspended, PowerState::On,
                                                         PowerState::Rebooting, PowerState::On}));
    EXPECT_EQ(reboots, 1);

    EXPECT_EQ(power.setSystemPowerState(u"off", 0, 0), 0u);
    EXPECT_EQ(power.setSystemPowerState(u"", powerflag::kOn, 0), 0u);
    EXPECT_EQ(recorder.wait(5).back(), PowerState::Off);
    EXPECT_EQ(power.state(), PowerState::Off);
    EXPECT_EQ(power.stateFlags(), powerflag::kOff);
    EXPECT_EQ(power.setSystemPowerState(u"Hibernate", 0, 0), 87u);
    EXPECT_EQ(power.setSystemPowerState(u"", 0, 0), 87u);
    EXPECT_TRUE(log.contains("power: device suspended (state 0x00200000, options 0x1000, forced)"));
    EXPECT_TRUE(log.contains("power: device off"));
}

// The power button switches an off device on by booting it, wakes a
// suspended one early, and leaves a device that is on as it is.
TEST(Power, ThePowerButtonBootsAnOffDeviceAndWakesASuspendedOne) {
    WatchedPower watched(1h);
    auto& [log, recorder, reboots, power] = watched;

    power.powerOn("power button");
    EXPECT_EQ(power.setSystemPowerState(u"Off", 0, 0), 0u);
    EXPECT_EQ(recorder.wait(1), (std::vector<PowerState>{PowerState::Off}));
    power.powerOn("power button");
    EXPECT_EQ(recorder.wait(3),
              (std::vector<PowerState>{PowerState::Off, PowerState::Rebooting, PowerState::On}));
    EXPECT_EQ(reboots, 1) << "an off device boots when switched on";
    EXPECT_EQ(power.state(), PowerState::On);

    EXPECT_EQ(power.setSystemPowerState(u"Suspend", 0, 0), 0u);
    power.powerOn("power button");
    EXPECT_EQ(recorder.wait(5).back(), PowerState::On) << "resumed long before its hour";
    EXPECT_EQ(reboots, 1) << "a suspended device resumes without a boot";
    EXPECT_TRUE(log.contains("power: device rebooting (power button)"));
}

class InputTest : public ::testing::Test {
protected:
    void SetUp() override {
        WindowSpec back;
        back.handle = 0x100;
        back.rect = {0, 0, 240, 320};
        windows.create(back);
        WindowSpec front;
        front.handle = 0x200;
        front.style = windowstyle::kVisible | windowstyle::kCaption;
        front.rect = {20, 20, 220, 200};
        windows.create(front);
    }
    // The parameters are in a different order from the event's fields: flags come before data
    // here, but data comes first in the structure.
    static ceapi::InputEvent mouse(int dx, int dy, uint32_t flags, uint32_t data = 0) {
        ceapi::InputEvent e{};
        e.type = ceapi::kInputMouse;
        e.mouse = {dx, dy, data, flags, 0, 0};
        return e;
    }
    static ceapi::InputEvent key(uint16_t vk, uint16_t scan, uint32_t flags) {
        ceapi::InputEvent e{};
        e.type = ceapi::kInputKeyboard;
        e.keyboard = {vk, scan, flags, 0, 0, {0, 0}};
        return e;
    }

    // The order of these members matters: the later ones are built with references to the earlier
    // ones and are destroyed before them.
    DeviceLog log;
    WindowManager windows{log};
    PowerManager power{log, 1h};
    InputService input{windows, power, log, 240, 320};
};

TEST_F(InputTest, MouseMovesTheCursorAndClicksTheWindowUnderIt) {
    // The cursor starts in the middle of the 240 by 320 screen, at (120, 160), so this move ends
    // at (90, 120), inside the front window.
    ceapi::InputEvent events[] = {mouse(-30, -40, mouseflag::kMove),
                                  mouse(0, 0, mouseflag::kLeftDown | mouseflag::kLeftUp),
                                  mouse(0, 0, mouseflag::kWheel, static_cast<uint32_t>(-120)),
                                  mouse(10000, 10000, mouseflag::kMove)};
    EXPECT_EQ(input.send(events, 4), 4u);
    EXPECT_EQ(input.cursor().x, 239); // clamped to the screen
    EXPECT_EQ(input.cursor().y, 319);
    EXPECT_TRUE(log.contains("input: mouse move (-30, -40) to (90, 120)"));
    EXPECT_TRUE(log.contains("input: left button down at (90, 120) on 0x00000200"));

    auto inbox = windows.inbox(0x200);
    ASSERT_GE(inbox.size(), 4u);
    EXPECT_EQ(inbox[0].message, 0x0200u); // move
    EXPECT_EQ(inbox[1].message, 0x0201u);
    EXPECT_EQ(inbox[2].message, 0x0202u);
    // Client coordinates: a caption comes with a one-pixel border.
    EXPECT_EQ(inbox[1].lParam, ((120 - 21 - kCaptionHeight) << 16) | (90 - 21));
    EXPECT_EQ(inbox[3].message, 0x020Au);
    // -120 as a 32-bit number is 0xFFFFFF88; its low 16 bits travel in the upper half of wParam.
    EXPECT_EQ(inbox[3].wParam >> 16, 0xFF88u); // -120

    // Type 100 is no known event. Sending stops there, and the return value counts the events
    // handled before it.
    ceapi::InputEvent stop[] = {mouse(1, 1, mouseflag::kMove), ceapi::InputEvent{100, {}}};
    EXPECT_EQ(input.send(stop, 2), 1u);
}

TEST_F(InputTest, KeysGoToTheForegroundWindowAndThePowerKeySuspends) {
    ceapi::InputEvent events[] = {key(0x41, 0x1E, 0), key(0x41, 0x1E, ceapi::kKeyEventKeyUp)};
    input.send(events, 2);
    auto inbox = windows.inbox(0x200);
    ASSERT_EQ(inbox.size(), 2u);
    EXPECT_EQ(inbox[0].message, 0x0100u);
    EXPECT_EQ(inbox[0].wParam, 0x41u);
    // The low word is the repeat count 1 and bits 16 to 23 hold the scan code 0x1E. On release,
    // bits 30 and 31 are set too, which adds 0xC0000000.
    EXPECT_EQ(static_cast<uint32_t>(inbox[0].lParam), 0x001E0001u);
    EXPECT_EQ(inbox[1].message, 0x0101u);
    EXPECT_EQ(static_cast<uint32_t>(inbox[1].lParam), 0xC01E0001u);
    EXPECT_FALSE(input.keyDown(0x41));
    EXPECT_TRUE(log.contains("input: key 0x41 scan 0x1E down on 0x00000200"));

    input.keyEvent(ceapi::kVkOff, 0, 0);
    EXPECT_EQ(power.state(), PowerState::Suspended);

    EXPECT_EQ(input.loadCursor(0, ceapi::kIdcArrow), kArrowCursor);
    EXPECT_EQ(input.loadCursor(0, 1), 0u);
    // setCursor returns the cursor that was set before, hence 0 at first and the arrow on the next
    // call.
    EXPECT_EQ(input.setCursor(kArrowCursor), 0u);
    EXPECT_EQ(input.setCursor(0), kArrowCursor);
    // showCursor returns a running count: up one for true, down one for false.
    EXPECT_EQ(input.showCursor(true), 1);
    EXPECT_EQ(input.showCursor(false), 0);
}

} // namespace
} // namespace kinglet::emulator
