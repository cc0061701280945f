// The drivers dialog's lists and its two actions with their questions.
#include "kinglet/drivers/drivers_model.h"

#include <gtest/gtest.h>
#include <optional>
#include <vector>

namespace kinglet::drivers {
namespace {

// The device's side: one export text, and the requests it received.
class DriverRequests final : public IDriverRequests {
public:
    // No value stands for an export that could not be made, as when the device is not connected.
    std::optional<std::string> text;
    std::vector<std::string> activated;
    std::vector<uint32_t> deactivated;
    std::optional<std::string> ExportDrivers() override { return text; }
    // Only records the key and reports success. The export text stays as it is, so a Refresh
    // afterwards would not list the driver as loaded.
    bool ActivateDriver(const std::string& key) override {
        activated.push_back(key);
        return true;
    }
    bool DeactivateDriver(uint32_t handle) override {
        deactivated.push_back(handle);
        return true;
    }
};

class Questions final : public IQuestionPort {
public:
    // The reply to the next questions; a test sets it to false to refuse.
    bool answer = true;
    std::vector<std::string> asked;
    bool AskYesNo(const std::string& question) override {
        asked.push_back(question);
        return answer;
    }
};

// Loaded drivers whose keys sort otherwise than their Active numbers.
constexpr char kExport[] =
    "[HKEY_LOCAL_MACHINE\\Drivers\\BuiltIn\\Serial]\n\"Dll\" = \"serial.dll\"\n"
    "[HKEY_LOCAL_MACHINE\\Drivers\\BuiltIn\\GPS]\n\"Dll\" = \"gpsdrv.dll\"\n"
    "[HKEY_LOCAL_MACHINE\\Drivers\\BuiltIn\\Audio]\n\"Dll\" = \"wavedev.dll\"\n"
    "\"Prefix\" = \"WAV\"\n"
    "[HKEY_LOCAL_MACHINE\\Drivers\\Active\\01]\n\"Key\" = \"Drivers\\BuiltIn\\Serial\"\n"
    "\"Hnd\" = dword:00a3c0b0\n"
    "[HKEY_LOCAL_MACHINE\\Drivers\\Active\\02]\n\"Key\" = \"drivers\\builtin\\audio\"\n"
    "\"Hnd\" = dword:00000000\n";

class DriversModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The text has to be in place before Refresh, which builds both lists from it.
        requests.text = kExport;
        model.Refresh();
    }
    std::vector<std::string> Texts(const std::vector<DriverEntry>& entries) {
        std::vector<std::string> texts;
        for (const DriverEntry& entry : entries) {
            texts.push_back(entry.text);
        }
        return texts;
    }

    // Both ports are declared before the model, whose constructor takes them.
    DriverRequests requests;
    Questions questions;
    DriversModel model{requests, questions};
};

TEST_F(DriversModelTest, BothListsInAlphabeticalOrder) {
    // Audio comes first although it is Active\02. The order ignores letter case: a plain byte
    // comparison would put "Drivers" before "drivers", and so Serial first.
    EXPECT_EQ(Texts(model.Loaded()),
              (std::vector<std::string>{"drivers\\builtin\\audio", "Drivers\\BuiltIn\\Serial"}));
    EXPECT_EQ(Texts(model.Available()),
              (std::vector<std::string>{"Drivers\\BuiltIn\\Audio", "Drivers\\BuiltIn\\GPS",
                                        "Drivers\\BuiltIn\\Serial"}));
    EXPECT_EQ(DriversModel::ValueRowsOf(model.Available()[0]),
              (ValueRows{{"Dll", "wavedev.dll"}, {"Prefix", "WAV"}}));
    // The rows are in order of name, not of the export, where "Key" precedes "Hnd". ActiveIndex is
    // no value of the export but the last part of the key Active\01. Strings lose their quotes,
    // while a dword keeps its text.
    EXPECT_EQ(DriversModel::ValueRowsOf(model.Loaded()[1]),
              (ValueRows{{"ActiveIndex", "01"},
                         {"Hnd", "dword:00a3c0b0"},
                         {"Key", "Drivers\\BuiltIn\\Serial"}}));
}

TEST_F(DriversModelTest, ALoadedDriverPointsAtItsOfferedKey) {
    EXPECT_EQ(model.AvailableOfLoaded(0), 0u); // letter case aside
    EXPECT_EQ(model.AvailableOfLoaded(1), 2u);
    // Only two drivers are loaded, so index 2 is past the end and gives no entry instead of
    // failing.
    EXPECT_EQ(model.AvailableOfLoaded(2), std::nullopt);
}

TEST_F(DriversModelTest, ActivateAsksFirstAndSkipsLoadedDrivers) {
    EXPECT_FALSE(model.CanActivate(2)); // Serial is loaded under exactly that text
    // Refused before any question is put: the list of questions checked below holds nothing about
    // Serial.
    EXPECT_FALSE(model.Activate(2));
    // Audio is loaded under another letter case: the text differs, so it is offered.
    EXPECT_TRUE(model.CanActivate(0));
    questions.answer = false;
    // Answering no still leaves the question recorded, but sends no request.
    EXPECT_FALSE(model.Activate(1));
    questions.answer = true;
    EXPECT_TRUE(model.Activate(1));
    // The same question twice, once for the refusal and once for the consent, against a single
    // activation request.
    EXPECT_EQ(questions.asked, (std::vector<std::string>{
                                   "Are you sure you want to activate Drivers\\BuiltIn\\GPS?",
                                   "Are you sure you want to activate Drivers\\BuiltIn\\GPS?"}));
    EXPECT_EQ(requests.activated, (std::vector<std::string>{"Drivers\\BuiltIn\\GPS"}));
}

TEST_F(DriversModelTest, DeactiveNeedsANonzeroDwordHandle) {
    EXPECT_FALSE(model.CanDeactivate(0)); // Hnd is 0
    // A handle of 0 ends the action before the question, so the only question recorded below is
    // the one for Serial.
    EXPECT_FALSE(model.Deactivate(0));
    EXPECT_TRUE(model.Deactivate(1));
    // "dword:00a3c0b0" is parsed as a number and shown in hexadecimal without its leading zeros.
    EXPECT_EQ(questions.asked,
              (std::vector<std::string>{"Are you sure you want to deactive a3c0b0?"}));
    EXPECT_EQ(requests.deactivated, (std::vector<uint32_t>{0xa3c0b0}));
}

TEST_F(DriversModelTest, NotConnectedLeavesBothListsEmpty) {
    requests.text.reset();
    // The lists were filled in SetUp, so this shows that a failed export clears them and doesn't
    // keep the old entries.
    model.Refresh();
    EXPECT_TRUE(model.Loaded().empty());
    EXPECT_TRUE(model.Available().empty());
    // Index 0 is out of range in an empty list; Activate returns false without asking.
    EXPECT_FALSE(model.Activate(0));
    EXPECT_TRUE(questions.asked.empty());
}

} // namespace
} // namespace kinglet::drivers
