#include "kinglet/emulator/profiles/device.h"
#include "kinglet/emulator/profiles/profile.h"

#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace kinglet::emulator {
namespace {

using nlohmann::json;

const std::filesystem::path kProfiles = KINGLET_PROFILES_SOURCE;

// Parses the file again on each call, so a test case can alter its document without affecting the
// next case.
json shippedDefault() {
    std::ifstream in(kProfiles / kDefaultProfile / "device.json");
    return json::parse(in);
}

// A profile folder of the test in the temporary folder, removed when the test
// program ends.
std::filesystem::path testProfileFolder(const std::string& name) {
    // The single static instance is destroyed at program exit, and its destructor deletes the
    // folders. This keeps them available to all tests, whichever runs last.
    struct Made {
        std::vector<std::filesystem::path> folders;
        ~Made() {
            // Errors go into this variable instead of being thrown, because an exception leaving a
            // destructor would end the program.
            std::error_code ignored;
            for (const auto& folder : folders)
                std::filesystem::remove_all(folder, ignored);
        }
    };
    static Made made;
    const auto folder = std::filesystem::path(::testing::TempDir()) / ("kinglet-profile-" + name);
    // Cases that share a name reuse the folder. Creating it again is no error, and a second entry
    // in the list only makes the clean-up remove a folder that is already gone.
    std::filesystem::create_directories(folder);
    made.folders.push_back(folder);
    return folder;
}

// Writes the document as a profile folder of its own.
std::filesystem::path writeProfile(const json& document, const std::string& name) {
    const auto folder = testProfileFolder(name);
    // The temporary stream replaces any earlier device.json and closes it at the end of the
    // statement, so loadProfile sees the complete text.
    std::ofstream(folder / "device.json") << document.dump(1);
    return folder;
}

TEST(ProfileLoader, ShippedProfilesLoadAndTheDefaultIsListed) {
    const auto names = listProfiles(kProfiles);
    for (const char* shipped : {"quillon-arm-5", "generic-arm-4", "generic-x86-5", "stress-arm-5"})
        EXPECT_NE(std::find(names.begin(), names.end(), shipped), names.end()) << shipped;
    const Profile quillon = loadProfile(kProfiles / "quillon-arm-5");
    EXPECT_EQ(quillon.platform, u"Norvane Quillon Platform");
    EXPECT_EQ(quillon.screen.bitsPerPixel, 16u);
    EXPECT_GE(quillon.processes.size(), 12u);
    EXPECT_LE(quillon.processes.size(), 20u);
    const Profile old = loadProfile(kProfiles / "generic-arm-4");
    // Folds the version into one number: major 4 and minor 20 give 420.
    EXPECT_EQ(old.osMajor * 100 + old.osMinor, 420u);
    EXPECT_EQ(old.screen.bitsPerPixel, 8u);
    EXPECT_EQ(loadProfile(kProfiles / "generic-x86-5").processor, "x86");
}

TEST(ProfileLoader, BrokenProfilesAreRefusedWithThePreciseField) {
    struct Case {
        const char* what;
        std::function<void(json&)> breakIt;
        const char* message;
    };
    // Each case changes one field of a valid document, so the loader has nothing else to complain
    // about. The expected texts include the full field path and the offending value; they are
    // matched as parts of the message, so a long list of allowed names can be cut short.
    const Case cases[] = {
        {"bad processor", [](json& d) { d["processor"] = "MIPS"; },
         "field 'processor' has value \"MIPS\"; expected one of \"ARM\", \"x86\""},
        {"OS out of range", [](json& d) { d["os"]["major"] = 6; },
         "field 'os.major' has value 6; expected an integer from 4 to 5"},
        {"priority out of range",
         [](json& d) { d["processes"][1]["threads"][0]["priority"] = 300; },
         "field 'processes[1].threads[0].priority' has value 300; expected an integer from 0 to "
         "255"},
        {"hex text that is no number", [](json& d) { d["memory"]["physicalBase"] = "0x3000zz00"; },
         "field 'memory.physicalBase' has value \"0x3000zz00\"; expected an integer from 1048576 "
         "to 3221225472"},
        {"misspelt field", [](json& d) { d["processes"][0]["thread"] = json::array(); },
         "field 'processes[0].thread' is not known; expected one of: name, image"},
        {"colour depth", [](json& d) { d["screen"]["bitsPerPixel"] = 24; },
         "field 'screen.bitsPerPixel' has value 24; expected 8 or 16"},
        {"unknown module in a process",
         [](json& d) { d["processes"][2]["modules"][0] = "gone.dll"; },
         "field 'processes[2].modules[0]' has value \"gone.dll\"; expected the name of a module"},
        {"process without threads", [](json& d) { d["processes"][3]["threads"] = json::array(); },
         "field 'processes[3].threads' has value []; expected at least one thread"},
        {"semaphore above its maximum",
         [](json& d) {
             // Replaces the whole handle, so the outcome does not depend on what the shipped
             // profile has there. Both numbers are acceptable alone; only count 5 against maximum
             // 2 is wrong.
             d["processes"][2]["handles"][0] = {
                 {"type", "semaphore"}, {"count", 5}, {"maximum", 2}};
         },
         "field 'processes[2].handles[0].count' has value 5; expected at most the maximum 2"},
        {"missing name", [](json& d) { d.erase("name"); },
         "field 'name' has value (missing); expected a string"},
        {"code scenes on an OS 5 device", [](json& d) { d["armCodeScenes"] = true; },
         "field 'armCodeScenes' has value true; expected false on a device that is not ARM with OS "
         "4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        json document = shippedDefault();
        c.breakIt(document);
        const auto folder = writeProfile(document, "broken");
        try {
            loadProfile(folder);
            ADD_FAILURE() << "accepted";
        } catch (const ProfileError& e) {
            // Only a ProfileError is caught. An exception of another type leaves the test body and
            // is reported by googletest as a failure.
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

TEST(ProfileLoader, ActivityIsOptionalAndTheDefaultDeviceLives) {
    const Profile quillon = loadProfile(kProfiles / kDefaultProfile);
    ASSERT_TRUE(quillon.activity);
    EXPECT_FALSE(quillon.activity->programs.empty());
    EXPECT_FALSE(quillon.activity->threads.empty());
    EXPECT_FALSE(loadProfile(kProfiles / "generic-arm-4").activity) << "an old profile stays still";
}

TEST(ProfileLoader, BadActivityIsRefusedNamingTheProfileAndTheField) {
    struct Case {
        const char* what;
        const char* activity;
        const char* message;
    };
    const Case cases[] = {
        {"unknown member", R"({"weather": 1})", "field 'activity.weather' is not known"},
        {"program the ROM lacks",
         R"({"programs": [{"path": "\\windows\\doom.exe", "every": 1000, "lasts": 5}]})",
         "field 'activity.programs[0].path' has value \"\\\\windows\\\\doom.exe\"; expected the "
         "path of a program of this profile"},
        {"range upside down",
         R"({"programs": [{"path": "\\windows\\calc.exe", "every": [5000, 1000], "lasts": 5}]})",
         "field 'activity.programs[0].every' has value [5000,1000]; expected [low, high] with low "
         "at most high"},
        {"schedule without a period", R"({"handles": [{"process": "explorer.exe", "lasts": 100}]})",
         "field 'activity.handles[0].every' has value (missing)"},
        {"heap of the kernel", R"({"heaps": [{"process": "nk.exe", "every": 100, "lasts": 100}]})",
         "field 'activity.heaps[0].process' has value \"nk.exe\"; expected the name of a process "
         "of this profile other than the kernel"},
        {"thread the process lacks",
         R"({"threads": [{"process": "calc.exe", "thread": 3, "phases": [{"for": 100}]}]})",
         "field 'activity.threads[0].thread' has value 3; expected an integer from 0 to 2"},
        {"load above the whole",
         R"({"threads": [{"process": "calc.exe",
                          "phases": [{"for": 100, "load": {"kernel": 600, "user": [100, 500]}}]}]})",
         "field 'activity.threads[0].phases[0].load' has value"},
        {"window of no size",
         R"({"windows": [{"process": "explorer.exe", "class": "X", "rect": [10, 10, 10, 20],
                          "every": 100, "lasts": 100}]})",
         "field 'activity.windows[0].rect' has value [10,10,10,20]; expected a rectangle"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        json document = shippedDefault();
        document["activity"] = json::parse(c.activity);
        const auto folder = writeProfile(document, "bad-activity");
        try {
            loadProfile(folder);
            ADD_FAILURE() << "accepted";
        } catch (const ProfileError& e) {
            const std::string text = e.what();
            EXPECT_EQ(text.rfind("profile quillon-arm-5: ", 0), 0u) << text;
            EXPECT_NE(text.find(c.message), std::string::npos) << text;
        }
    }
}

TEST(ProfileLoader, TextThatIsNoJsonIsRefusedAsAProfileError) {
    // The two texts fail in different ways inside the JSON library: the first is a syntax error,
    // the second a number out of range, which it throws as another exception type. The loader must
    // turn both into a ProfileError.
    const char* const texts[] = {
        "{\"name\": \"x\",",              // cut short
        "{\"uptimeMs\": 1e999999999999}", // a number no double holds
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        const auto folder = testProfileFolder("text");
        std::ofstream(folder / "device.json") << text;
        try {
            loadProfile(folder);
            ADD_FAILURE() << "accepted";
        } catch (const ProfileError& e) {
            EXPECT_NE(std::string(e.what()).find("is not valid JSON"), std::string::npos)
                << e.what();
        }
    }
}

TEST(ProfileLoader, BootRefusesWhatTheImagesDoNotHave) {
    struct Case {
        const char* what;
        std::function<void(json&)> breakIt;
        const char* message;
    };
    // These documents are well-formed for the loader, and the mistakes show only once the images
    // are opened: a missing file, a function that is not exported, and an offset of 9 MB into a
    // library.
    const Case cases[] = {
        {"missing image", [](json& d) { d["processes"][4]["image"] = "absent.exe"; },
         "image \"absent.exe\" cannot be used"},
        {"unknown function",
         [](json& d) { d["processes"][1]["threads"][1]["start"] = "filesys.exe!NoSuchThing"; },
         "processes[1].threads[1].start names function \"NoSuchThing\""},
        {"offset outside the image",
         [](json& d) { d["processes"][1]["threads"][1]["start"] = "coredll.dll+0x900000"; },
         "processes[1].threads[1].start has offset \"0x900000\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        json document = shippedDefault();
        c.breakIt(document);
        // Loading stands outside the try block on purpose of the check: a refusal at this stage
        // would fail the test instead of passing for a refused boot.
        const Profile profile = loadProfile(writeProfile(document, "unbootable"));
        try {
            Device::boot(profile, BootOptions{KINGLET_IMAGES_DIR, nullptr});
            ADD_FAILURE() << "booted";
        } catch (const ProfileError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

} // namespace
} // namespace kinglet::emulator
