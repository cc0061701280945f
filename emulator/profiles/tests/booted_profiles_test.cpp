// Boots the shipped profiles and reads their kernel back from raw memory
// with the test's own reader, as the helper library does on the device.
#include "kinglet/emulator/memory/slots.h"
#include "kinglet/emulator/profiles/device.h"
#include "raw_kernel_reader.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <nlohmann/json.hpp>
#include <unistd.h>

namespace kinglet::emulator {
namespace {

using testing::RawKernelReader;

// The parameter names a profile folder, and googletest builds a fresh fixture for each test and
// parameter, so a test may start programs or create kernel objects without disturbing another.
class BootedProfileTest : public ::testing::TestWithParam<const char*> {
protected:
    // The order matters: the boot needs the loaded profile, and the reader needs the memory of the
    // booted device. A fatal assertion here makes googletest skip the test body, so the tests can
    // rely on objectSize being set.
    void SetUp() override {
        profile = loadProfile(std::filesystem::path(KINGLET_PROFILES_SOURCE) / GetParam());
        device = Device::boot(profile, BootOptions{KINGLET_IMAGES_DIR, &clock});
        reader = std::make_unique<RawKernelReader>(device->memory(), profile.osMajor);
        // What tool-help tells the helper about the process in slot 1.
        const uint32_t slot1 = device->kernel().processAt(1);
        // The last argument is the access key expected of slot 1: keys are one bit per slot, so
        // slot 1 has 1 << 1 = 2. Id, memory base and key must all match at their places before the
        // search accepts a position.
        auto size = reader->findProcessObjectSize(device->kernel().processId(slot1),
                                                  device->kernel().slotBase(slot1), 2);
        ASSERT_TRUE(size.has_value()) << "the start-up search finds no process object size";
        objectSize = *size;
    }

    Profile profile;
    // Members are destroyed in reverse order. The clock stands before the device, which is booted
    // with a pointer to it, and the reader stands after the device because it keeps a reference to
    // the device's memory.
    ManualTimeSource clock;
    std::unique_ptr<Device> device;
    std::unique_ptr<RawKernelReader> reader;
    uint32_t objectSize = 0;
};

TEST_P(BootedProfileTest, ProcessesAndThreadsDecodeFromTheProcessTable) {
    EXPECT_GT(objectSize, 4u);
    const auto processes = reader->processes(objectSize);
    ASSERT_EQ(processes.size(), profile.processes.size());
    for (size_t i = 0; i < processes.size(); ++i) {
        const auto& raw = processes[i];
        const ProcessDecl& decl = profile.processes[i];
        SCOPED_TRACE(raw.address);
        EXPECT_EQ(raw.name, decl.name);
        EXPECT_EQ(raw.commandLine, decl.commandLine);
        EXPECT_EQ(raw.slot, i);
        EXPECT_EQ(raw.accessKey, 1u << i);
        EXPECT_EQ(reader->objectOf(raw.id, 2), raw.address) << "the id is the process's handle";
        EXPECT_EQ(reader->objectOf(raw.id, 1), 0u);
        if (i > 0) {
            EXPECT_EQ(raw.memoryBase, (i + 1) * kSlotSize);
        }
        EXPECT_EQ(reader->u32(raw.address + 32) >> 25, raw.memoryBase >> 25)
            << "name lies in the process's slot";
        // The profile's programs run from the ROM, and their file type says so.
        EXPECT_EQ(reader->u8(raw.address + 84), profile.osMajor < 5 ? 3 : 7);
        uint32_t declared = 0;
        for (const ThreadDecl& t : decl.threads)
            declared += t.count;
        ASSERT_EQ(raw.threads.size(), declared);
        EXPECT_EQ(raw.mainThread, raw.threads.front().address);
        for (const auto& thread : raw.threads) {
            EXPECT_EQ(thread.owner, raw.address);
            EXPECT_EQ(reader->objectOf(thread.id, 1), thread.address);
            if (thread.stackBase) {
                EXPECT_EQ(slotBaseOf(thread.stackBase), raw.memoryBase);
                // (The kernel's slot reports slot-relative allocation bases.)
                EXPECT_EQ(device->memory().query(thread.stackBase).allocationBase | raw.memoryBase,
                          thread.stackBase);
            }
        }
    }
    // The image summary carries what the images' own manifest says of them,
    // from the images built for the device's OS version.
    std::ifstream in(ImageFolder(KINGLET_IMAGES_DIR, profile) / "images.json");
    char version[16];
    std::snprintf(version, sizeof version, "%u.%02u", profile.osMajor, profile.osMinor);
    const auto manifest = nlohmann::json::parse(in);
    size_t described = 0;
    for (size_t i = 0; i < processes.size(); ++i) {
        for (const auto& image : manifest["images"]) {
            if (image["name"] != profile.processes[i].image)
                continue;
            ++described;
            EXPECT_EQ(processes[i].virtualSize, image["size_of_image"].get<uint32_t>());
            EXPECT_EQ(reader->u32(processes[i].address + 96 + 24),
                      image["time_stamp"].get<uint32_t>());
            EXPECT_EQ(reader->u32(processes[i].address + 96 + 8),
                      image["preferred_base"].get<uint32_t>());
            EXPECT_EQ(reader->u32(processes[i].address + 96 + 4),
                      image["stack_reserve"].get<uint32_t>());
            EXPECT_EQ(image["os_version"].get<std::string>(), version);
        }
    }
    EXPECT_EQ(described, processes.size());
    // Suspended threads of the profile show a suspend count.
    size_t suspended = 0, declaredSuspended = 0;
    for (const auto& p : processes)
        for (const auto& t : p.threads)
            suspended += t.suspendCount > 0;
    for (const auto& p : profile.processes)
        for (const auto& t : p.threads)
            declaredSuspended += t.state == "suspended" ? t.count : 0;
    EXPECT_EQ(suspended, declaredSuspended);
}

TEST_P(BootedProfileTest, ModulesDecodeFromTheModuleList) {
    const auto modules = reader->modules();
    // The loop below pairs both lists by index, so the kernel's module list must have the length
    // and the order of the profile's.
    ASSERT_EQ(modules.size(), profile.modules.size());
    const auto processes = reader->processes(objectSize);
    for (size_t i = 0; i < modules.size(); ++i) {
        EXPECT_EQ(modules[i].name, profile.modules[i].name);
        EXPECT_GT(modules[i].virtualSize, 0u);
        // Every process that the profile gives the module to is marked as a user,
        // and the image is mapped where the module says, in that process's slot.
        for (size_t p = 0; p < profile.processes.size(); ++p) {
            bool uses = false;
            for (const auto& [name, refs] : profile.processes[p].modules)
                uses |= name == profile.modules[i].name;
            // Bit p of inUse stands for the process in slot p: a value of 6 means that processes 1
            // and 2 use the module. Both outcomes are checked, so a stray bit fails as well as a
            // missing one.
            EXPECT_EQ((modules[i].inUse >> p) & 1, uses ? 1u : 0u) << "process " << p;
            if (uses) {
                // The module's base is turned into an address in this process's slot first, since
                // the mapping is checked per process.
                const uint32_t at = resolveSlotAlias(modules[i].base, processes[p].memoryBase);
                EXPECT_EQ(device->memory().query(at).type, kMemImage);
                // 0x5A4D is "MZ" read as a little-endian word. The reader gives 0 for memory it
                // cannot read, so an unmapped image fails here too.
                EXPECT_EQ(reader->u16(at), 0x5A4D) << "the image's own headers are there";
            }
        }
    }
}

TEST_P(BootedProfileTest, HandleRingHoldsEveryObjectOfTheProfile) {
    const auto ring = reader->handleRing();
    // handleRing answers with an empty list when it cannot resolve pseudo-handle 66 or meets no
    // head, so going on would only produce misleading count errors.
    ASSERT_FALSE(ring.empty()) << "no ring head found from the current process's handle";
    std::map<std::string, size_t> byTag;
    for (const auto& h : ring) {
        ++byTag[h.tag];
        // Checks the round trip: the value stored in a record must lead recordOf back to that same
        // record.
        EXPECT_EQ(reader->recordOf(h.value), h.record);
    }
    std::map<std::string, size_t> declared;
    // Maps the profile's handle types to the four-letter tags in the kernel's class records. A
    // type that is not listed here is skipped by the count below.
    static const std::map<std::string, std::string> tagOf = {
        {"event", "EVNT"},  {"mutex", "MUTX"},  {"semaphore", "SEMP"}, {"mapping", "FMAP"},
        {"apiset", "APIS"}, {"socket", "SOCK"}, {"device", "W32D"},    {"file", "PFSD"}};
    size_t threads = 0;
    for (const auto& p : profile.processes) {
        // One handle declaration can ask for several objects through its repeat number, so that
        // number is added instead of 1.
        for (const auto& h : p.handles)
            if (tagOf.count(h.type))
                declared[tagOf.at(h.type)] += h.repeat;
        for (const auto& t : p.threads)
            threads += t.count;
    }
    // Only tags that the profile declares are compared, and those must match exactly. A declared
    // tag that the ring lacks reads as 0 from the map and fails.
    for (const auto& [tag, count] : declared)
        EXPECT_EQ(byTag[tag], count) << tag;
    EXPECT_EQ(byTag["PROC"], profile.processes.size());
    EXPECT_EQ(byTag["THRD"], threads);

    // Objects carry their fields where the readers look for them.
    for (const auto& h : ring) {
        // Offset 8 of a mapping object holds the address of its view, which must be reported as
        // mapped memory rather than image or private memory.
        if (h.tag == "FMAP") {
            EXPECT_EQ(device->memory().query(reader->u32(h.object + 8)).type, kMemMapped);
        } else if (h.tag == "W32D") {
            const uint32_t base = reader->u32(0xFFFFCB00) + 2 * objectSize; // device.exe
            // Offset 12 of the process object is its memory base. The pointers followed below can
            // be slot-relative, so this base is OR-ed into each one before it is read.
            const uint32_t slot = reader->u32(base + 12);
            const uint32_t deviceRecord = reader->u32((h.object | slot) + 8) | slot;
            // The prefix is stored differently by system version: from major version 5 the record
            // points to it at offset 84, before that the characters stand in the record at offset
            // 72. The limit of 3 stops the inline read at the end of the prefix.
            const std::u16string prefix = profile.osMajor >= 5
                                              ? reader->text(reader->u32(deviceRecord + 84) | slot)
                                              : reader->text(deviceRecord + 72, 3);
            EXPECT_EQ(prefix.size(), 3u);
            EXPECT_FALSE(
                reader->text(reader->u32((reader->u32(deviceRecord + 60) | slot) + 8) | slot)
                    .empty());
        } else if (h.tag == "MUTX") {
            // Offset 160 is the owner and offset 142 the lock count. They must agree: a held mutex
            // has both, a free one neither.
            const uint32_t owner = reader->u32(h.object + 160);
            EXPECT_EQ(reader->u16(h.object + 142) != 0, owner != 0);
        }
    }
}

// The search finds where the list head is stored by watching which word changes when a section is
// added. Words that merely happen to equal the first record keep their old value and are rejected.
TEST_P(BootedProfileTest, CriticalSectionListIsFoundByTheStartUpSearch) {
    Kernel& kernel = device->kernel();
    const uint32_t me = kernel.processAt(2);
    const uint32_t first = kernel.createCriticalSection(kernel.allocateInProcessData(me, 20), 2);
    // The callback must really add a section and return its record, because the search then
    // expects the list head to hold that new record.
    auto location = reader->findCriticalSectionList(first, [&] {
        return kernel.createCriticalSection(kernel.allocateInProcessData(me, 20), 2);
    });
    ASSERT_TRUE(location.has_value());
    // Starts at 2 for the section created above and the one made by the callback. The callback
    // runs once per candidate tried, so this count also expects the first candidate to be the
    // right one.
    uint32_t declared = 2;
    for (const auto& p : profile.processes)
        declared += p.criticalSections;
    size_t listed = 0;
    // Records are linked through offset 160 and the list ends at a zero link. The newest record
    // comes first, so the walk starts from the word that the search located.
    for (uint32_t record = reader->u32(*location); record; record = reader->u32(record + 160))
        ++listed;
    EXPECT_EQ(listed, declared);
}

TEST_P(BootedProfileTest, DataPageAndPageTableAgreeWithTheMemory) {
    // Handles 64 to 95 are looked up in a table of real handles: for 66 the word is at 0xFFFFC704
    // + 4 * 66 = 0xFFFFC80C.
    EXPECT_EQ(reader->objectOf(66, 2), reader->u32(0xFFFFC890))
        << "pseudo-handle 66 is the current process";
    const uint32_t processBase = reader->processes(objectSize)[1].memoryBase;
    const uint32_t address = processBase + 0x00010000; // the image headers
    // The table has one four-byte word per megabyte of address space. Address 0x04010000 has index
    // 0x40, so its word is at 0xFFFD0100.
    const uint32_t word = reader->u32(0xFFFD0000 + (address >> 20) * 4);
    uint32_t frames[1] = {};
    ASSERT_TRUE(device->memory().queryFrameNumbers(address, 0x1000, frames));
    // Two routes to one physical address. The frame number is shifted by the amount stored in the
    // data page; the table word gives the megabyte in its top 12 bits and the address gives the
    // rest, so 0x300 on top and 0x04010000 make 0x30010000.
    EXPECT_EQ(frames[0] << reader->u8(0xFFFFCB08), (word & 0xFFF00000) | (address & 0x000FF000));
    // Kernel space refuses a user-mode read.
    uint32_t value = 0;
    // The address is one that the kernel-mode reader has just read, and the access mask is still
    // all ones, so the refusal comes from user mode alone.
    EXPECT_EQ(device->memory()
                  .read(AccessContext{false, 0xFFFFFFFF, processBase}, 0xFFFFC890, &value, 4)
                  .kind,
              FaultKind::KernelSpace);
}

// A program of the ROM started after boot is built as the boot built the
// profile's: a new table entry with the declaration's name, threads and modules.
TEST_P(BootedProfileTest, RomProgramsStartAsTheBootStartsTheProfilesPrograms) {
    // The first declaration of a process at the path is the one started.
    const std::u16string path = profile.processes.back().path;
    // The search starts after entry 0, the kernel, which cannot be started again. Because the path
    // was taken from the last entry, it ends on a match, though perhaps on an earlier process with
    // the same path.
    const ProcessDecl& decl = *std::find_if(profile.processes.begin() + 1, profile.processes.end(),
                                            [&](const ProcessDecl& p) { return p.path == path; });
    // The count before the start is also the slot expected for the new process, since the boot
    // fills the table without gaps: with 13 processes the new one gets slot 13 and base 14 *
    // kSlotSize.
    const size_t before = reader->processes(objectSize).size();
    const uint32_t started = device->startRomProgram(path);
    ASSERT_NE(started, 0u);
    const auto processes = reader->processes(objectSize);
    ASSERT_EQ(processes.size(), before + 1);
    // The reader lists processes in slot order, so the newest is last as long as it took the next
    // free slot.
    const auto& raw = processes.back();
    EXPECT_EQ(raw.address, started);
    EXPECT_EQ(raw.name, decl.name);
    EXPECT_EQ(raw.slot, before);
    EXPECT_EQ(raw.memoryBase, (before + 1) * kSlotSize);
    uint32_t declared = 0;
    for (const ThreadDecl& t : decl.threads)
        declared += t.count;
    EXPECT_EQ(raw.threads.size(), declared);
    for (const auto& module : reader->modules()) {
        bool uses = false;
        for (const auto& [name, refs] : decl.modules)
            uses |= name == module.name;
        EXPECT_EQ((module.inUse >> raw.slot) & 1, uses ? 1u : 0u) << "module in use by it";
    }
    // The image base may be slot-relative, so the process's own slot base is OR-ed in before the
    // header is read.
    EXPECT_EQ(reader->u16(raw.imageBase | raw.memoryBase), 0x5A4D) << "its image is mapped";
    EXPECT_THROW(device->startRomProgram(profile.processes.front().path), ProfileError)
        << "the kernel is not started twice";
    EXPECT_THROW(device->startRomProgram(u"\\windows\\absent.exe"), ProfileError);
}

// A program whose declaration cannot be built whole any more (its handle to
// inbox.exe, after every inbox.exe ended) does not stay behind half built.
TEST(RomPrograms, AProgramThatCannotBeBuiltLeavesNoProcessBehind) {
    Profile profile = loadProfile(std::filesystem::path(KINGLET_PROFILES_SOURCE) / kDefaultProfile);
    const std::u16string path = u"\\windows\\calc.exe";
    auto calc = std::find_if(profile.processes.begin(), profile.processes.end(),
                             [&](const ProcessDecl& p) { return p.path == path; });
    ASSERT_NE(calc, profile.processes.end());
    HandleDecl toInbox;
    toInbox.type = "process";
    toInbox.target = u"inbox.exe";
    calc->handles.push_back(toInbox);
    auto device = Device::boot(profile, BootOptions{KINGLET_IMAGES_DIR, nullptr});
    Kernel& kernel = device->kernel();
    while (const uint32_t inbox = device->processByName(u"inbox.exe"))
        ASSERT_TRUE(kernel.removeProcess(inbox));
    const size_t processes = kernel.processes().size();
    const size_t handles = kernel.handleCount();
    EXPECT_THROW(device->startRomProgram(path), ProfileError);
    EXPECT_EQ(kernel.processes().size(), processes);
    EXPECT_EQ(kernel.handleCount(), handles);
    EXPECT_NE(device->startRomProgram(u"\\windows\\pword.exe"), 0u) << "its table entry is free";
}

// An images folder whose manifest has entries of another shape than the
// images' build writes: the boot refuses it naming the manifest, rather than
// failing with a bare reader error.
TEST(ImageManifest, EntriesOfAnotherShapeAreRefusedByName) {
    const Profile profile =
        loadProfile(std::filesystem::path(KINGLET_PROFILES_SOURCE) / kDefaultProfile);
    const auto shipped = ImageFolder(KINGLET_IMAGES_DIR, profile);
    nlohmann::json manifest;
    std::ifstream(shipped / "images.json") >> manifest;
    const auto withEveryImage = [&](const char* list, const nlohmann::json& value) {
        nlohmann::json changed = manifest;
        for (auto& image : changed["images"])
            image[list] = value;
        return changed;
    };
    const std::vector<nlohmann::json> cases = {
        {{"images", 1}},
        {{"images", {1}}},
        {{"images", {{{"path", "x.dll"}}}}},
        withEveryImage("functions", 7),
        withEveryImage("functions", {1}),
        withEveryImage("functions", {{{"name", "F"}, {"rva", -4}}}),
    };
    const auto root =
        std::filesystem::temp_directory_path() / ("manifest-" + std::to_string(::getpid()));
    struct RemovedAtEnd {
        std::filesystem::path path;
        ~RemovedAtEnd() { std::filesystem::remove_all(path); }
    } removed{root};
    for (const auto& bad : cases) {
        std::filesystem::remove_all(root);
        const auto folder = root / std::filesystem::relative(shipped, KINGLET_IMAGES_DIR);
        std::filesystem::create_directories(folder);
        std::filesystem::copy(shipped, folder, std::filesystem::copy_options::recursive);
        std::ofstream(folder / "images.json") << bad.dump();
        try {
            Device::boot(profile, BootOptions{root, nullptr});
            ADD_FAILURE() << "booted with " << bad.dump().substr(0, 80);
        } catch (const ProfileError& e) {
            EXPECT_EQ(std::string(e.what()).rfind("images.json: ", 0), 0u) << e.what();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(ShippedProfiles, BootedProfileTest,
                         ::testing::Values("generic-arm-4", "quillon-arm-5", "generic-x86-5"),
                         [](const ::testing::TestParamInfo<const char*>& p) {
                             // googletest accepts only letters, digits and underscores in
                             // parameter names, so "generic-arm-4" becomes "generic_arm_4".
                             std::string name = p.param;
                             for (char& c : name)
                                 if (c == '-')
                                     c = '_';
                             return name;
                         });

} // namespace
} // namespace kinglet::emulator
