// The drivers dialog's model on the default emulated device: its real export
// of HKEY_LOCAL_MACHINE\Drivers parsed, the offered GPS driver loaded and
// unloaded again. Expectations come from the profile's registry file.
#include "emulated_device_suite.h"
#include "kinglet/drivers/drivers_model.h"
#include "kinglet/drivers/link_driver_requests.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <sstream>

namespace kinglet::drivers {
namespace {

// IndexOf compares texts exactly, so this must have the letter case that the device's export uses
// for the key.
constexpr char kGps[] = "Drivers\\BuiltIn\\GPS";

// One key of the registry file that names a "Dll", spelled without the HKEY_LOCAL_MACHINE root, as
// the model's entries are.
struct ProfileDriver {
    std::string key;
    bool loadedAtBoot;
};

// The keys of the profile's registry file that name a "Dll", and whether the
// device loads them at boot: the keys right below Drivers\BuiltIn whose
// "Flags" have bit 2 clear.
std::vector<ProfileDriver> ProfileDrivers() {
    // A file that can't be opened gives no lines and so an empty result, which the caller has to
    // check.
    std::ifstream in(std::filesystem::path(KINGLET_PROFILES_FOLDER) / "quillon-arm-5" /
                     "registry.reg");
    std::vector<ProfileDriver> drivers;
    std::string line, key;
    // A key without "Flags" counts as loaded at boot.
    bool hasDll = false, loaded = true;
    // A section's values follow its header, so a key can only be judged once its section has
    // ended.
    const auto finish = [&] {
        if (hasDll && key.starts_with("Drivers\\")) {
            // 16 is the length of "Drivers\BuiltIn\", so a backslash found from there on means a
            // deeper key: "Drivers\BuiltIn\GPS" is direct, "Drivers\BuiltIn\GPS\Sub" is not.
            const bool direct =
                key.starts_with("Drivers\\BuiltIn\\") && key.find('\\', 16) == std::string::npos;
            drivers.push_back({key, loaded && direct});
        }
    };
    while (std::getline(in, line)) {
        if (line.starts_with("[HKEY_LOCAL_MACHINE\\")) {
            // Closes the previous section before its key is overwritten. At the first header
            // hasDll is still false, so nothing is added.
            finish();
            key = line.substr(20, line.find(']') - 20);
            hasDll = false;
            loaded = true;
        } else if (line.starts_with("\"Dll\"")) {
            hasDll = true;
        } else if (line.starts_with("\"Flags\" = dword:")) {
            // The hexadecimal digits start at column 16: 00000004 gives false, 00000003 leaves the
            // driver loaded.
            loaded = (std::stoul(line.substr(16), nullptr, 16) & 4) == 0;
        }
    }
    // No header follows the last section, so it is closed here.
    finish();
    return drivers;
}

// Agrees to every question so that the requests reach the device, and keeps the texts for
// comparison.
class AlwaysYes final : public IQuestionPort {
public:
    std::vector<std::string> asked;
    bool AskYesNo(const std::string& question) override {
        asked.push_back(question);
        return true;
    }
};

std::vector<std::string> Texts(const std::vector<DriverEntry>& entries) {
    std::vector<std::string> texts;
    for (const DriverEntry& entry : entries) {
        texts.push_back(entry.text);
    }
    return texts;
}

std::optional<std::size_t> IndexOf(const std::vector<DriverEntry>& entries,
                                   const std::string& text) {
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].text == text) {
            return i;
        }
    }
    return std::nullopt;
}

class DriversOnTheDevice : public tools::testing::EmulatedDeviceSuite {
protected:
    void SetUp() override {
        EmulatedDeviceSuite::SetUp();
        model.Refresh();
    }

    // The requests and questions stand before the model because members are built in declaration
    // order and the model's constructor takes both.
    LinkDriverRequests requests;
    AlwaysYes questions;
    DriversModel model{requests, questions};
};

TEST_F(DriversOnTheDevice, TheRealExportGivesTheProfilesDrivers) {
    std::vector<std::string> offered, loaded;
    for (const ProfileDriver& driver : ProfileDrivers()) {
        offered.push_back(driver.key);
        if (driver.loadedAtBoot) {
            loaded.push_back(driver.key);
        }
    }
    const auto alphabetical = [](std::vector<std::string>& keys) {
        // The vectors are compared position by position, so the expected keys need the order that
        // the model's lists have.
        std::sort(keys.begin(), keys.end(), NoCaseLess());
    };
    alphabetical(offered);
    alphabetical(loaded);
    // Without this, an unreadable registry file would match a model with two empty lists.
    ASSERT_FALSE(offered.empty());
    EXPECT_EQ(Texts(model.Available()), offered); // "Drivers\BuiltIn\Storage" has no "Dll"
    EXPECT_EQ(Texts(model.Loaded()), loaded);

    for (std::size_t i = 0; i < model.Loaded().size(); ++i) {
        const DriverValues& values = *model.Loaded()[i].values;
        EXPECT_TRUE(values.contains("ActiveIndex"));
        EXPECT_NE(DeviceHandleOf(values), 0u) << values.at("Hnd");
        const auto offeredEntry = model.AvailableOfLoaded(i);
        // Stops here when there is no offered entry, since the next line dereferences the result.
        ASSERT_TRUE(offeredEntry);
        EXPECT_EQ(model.Available()[*offeredEntry].text, model.Loaded()[i].text);
    }

    // The export's last key is listed when it has a "Dll".
    const std::string text = requests.ExportDrivers().value_or("");
    const auto lastHeader = text.rfind("\n[");
    ASSERT_NE(lastHeader, std::string::npos);
    // lastHeader is the position of the line break, so the key starts 21 characters on: the break
    // itself and the 20 characters of "[HKEY_LOCAL_MACHINE\".
    const std::string lastKey =
        text.substr(lastHeader + 21, text.find(']', lastHeader) - lastHeader - 21);
    if (text.find("\"Dll\"", lastHeader) != std::string::npos) {
        EXPECT_TRUE(IndexOf(model.Available(), lastKey)) << lastKey;
    }
}

TEST_F(DriversOnTheDevice, ActivateTheOfferedDriverThenDeactivateIt) {
    const auto gps = IndexOf(model.Available(), kGps);
    ASSERT_TRUE(gps);
    // The driver must not be loaded yet, or its presence after Activate would prove nothing.
    ASSERT_FALSE(IndexOf(model.Loaded(), kGps));
    ASSERT_TRUE(model.Activate(*gps));
    EXPECT_EQ(questions.asked.back(), "Are you sure you want to activate Drivers\\BuiltIn\\GPS?");

    model.Refresh(); // the dialog shows the result only after Refresh
    const auto loaded = IndexOf(model.Loaded(), kGps);
    ASSERT_TRUE(loaded);
    const DriverValues& values = *model.Loaded()[*loaded].values;
    EXPECT_EQ(values.at("Name"), "GPS1:");
    // A loaded driver stays in the offered list, but can't be activated a second time.
    EXPECT_FALSE(model.CanActivate(*IndexOf(model.Available(), kGps)));

    const uint32_t handle = DeviceHandleOf(values);
    char question[64];
    // The handle is expected in lower-case hexadecimal without leading zeros. The text needs at
    // most 44 bytes: 34 before the handle, 8 digits, the question mark and the terminator.
    std::snprintf(question, sizeof question, "Are you sure you want to deactive %x?", handle);
    ASSERT_TRUE(model.Deactivate(*loaded));
    EXPECT_EQ(questions.asked.back(), question);
    model.Refresh();
    EXPECT_FALSE(IndexOf(model.Loaded(), kGps));
    EXPECT_TRUE(Device().IsConnected());
}

} // namespace
} // namespace kinglet::drivers
