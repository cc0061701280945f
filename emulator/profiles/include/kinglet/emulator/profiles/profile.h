#pragma once
// A device profile as read from a profile folder's device.json. The folder's
// further files (registry, windows, files, drivers, network, board) belong
// to the device's services, which get the folder path.

#include "kinglet/emulator/profiles/activity_decl.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace kinglet::emulator {

// A profile that cannot be used; what() names the field, its value and what
// was expected.
class ProfileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct ZonesDecl {
    std::u16string name;
    std::array<std::u16string, 16> zoneNames;
    uint32_t mask = 0;
};

struct ModuleDecl {
    std::u16string name;          // "coredll.dll"
    std::string image;            // file in the images folder (default: the name)
    std::u16string path;          // on the device (default: \windows\<name>)
    std::optional<uint32_t> base; // load base; default: the preferred base when it is
                                  // a shared-slot base, else the next slot-top base
    std::optional<ZonesDecl> zones;
};

struct ThreadDecl {
    std::string start = "entry"; // "entry", "module!export" or "module+0xOFFSET"
    uint8_t priority = 251;
    std::string state = "blocked"; // running, runnable, blocked, suspended
    uint8_t suspendCount = 0;
    bool kernelMode = false;
    uint32_t lastError = 0;
    uint32_t stackSize = 0x10000;
    uint16_t kernelLoadPermille = 0;
    uint16_t userLoadPermille = 0;
    uint32_t kernelTimeMs = 0;
    uint32_t userTimeMs = 0;
    uint32_t count = 1;
};

struct HeapBlockDecl {
    uint32_t size = 16;
    uint32_t flags = 1; // 1 fixed, 2 free, 4 moveable, 16 big block
    uint32_t lockCount = 0;
    uint32_t count = 1;
};

struct HeapDecl {
    bool isDefault = false;
    std::vector<HeapBlockDecl> blocks;
};

struct AllocationDecl {
    std::string kind = "private"; // private, reserved
    uint32_t size = 0x10000;
    uint32_t committed = 0; // bytes committed from the start (private)
    uint32_t protect = 0x04;
    uint32_t pieces = 1; // the committed part is committed in this many equal pieces,
                         // alternately with `protect` and read-only (one block each)
    uint32_t count = 1;
};

struct HandleDecl {
    std::string type; // event, mutex, semaphore, mapping, apiset, socket, device, file, process
    std::u16string name;
    bool manualReset = false;
    bool signalled = false;
    bool owned = false;           // mutex: held by the process's main thread
    uint32_t count = 1;           // semaphore count
    uint32_t maximum = 1;         // semaphore maximum
    uint32_t size = 0x10000;      // mapping size
    std::string tag;              // apiset
    std::string protocol = "tcp"; // socket: tcp, udp, icmp, raw
    std::u16string prefix;        // device
    uint32_t index = 0;           // device
    std::u16string library;       // device driver DLL
    std::u16string path;          // file
    uint32_t objectId = 0;        // file
    std::u16string target;        // process: the process the handle refers to
    uint32_t repeat = 1;
};

struct ProcessDecl {
    std::u16string name;
    std::string image; // default: the name
    std::u16string path;
    std::vector<std::u16string> commandLine;
    uint8_t trust = 2;
    bool debugActive = false;
    std::vector<std::pair<std::u16string, uint16_t>> modules; // name, reference count
    std::optional<ZonesDecl> zones;
    std::vector<ThreadDecl> threads;
    std::vector<HeapDecl> heaps;
    std::vector<AllocationDecl> allocations;
    std::vector<HandleDecl> handles;
    uint32_t criticalSections = 0;
};

struct Profile {
    std::filesystem::path folder;
    std::string name;
    std::string description;
    std::string processor; // "ARM" or "x86"
    uint32_t osMajor = 5;
    uint32_t osMinor = 0;
    uint32_t osBuild = 0;
    std::u16string platform;
    std::u16string oemInfo;
    struct {
        uint32_t width = 240;
        uint32_t height = 320;
        uint32_t bitsPerPixel = 16;
    } screen;
    uint32_t ramMb = 64;
    uint32_t physicalBase = 0x30000000;
    uint32_t uptimeMs = 0;
    std::string bootTime = "2026-01-01T00:00:00Z";
    // ARM OS 4 devices only: the device also runs the ARM-mode code scenes
    // (processes whose threads stopped inside code that was executed to put
    // them there), so that their call stacks can be walked.
    bool armCodeScenes = false;
    std::vector<ModuleDecl> modules;
    std::vector<ProcessDecl> processes; // the first is the kernel
    // What the device does over time; none: it stays as it booted.
    std::optional<ActivityDecl> activity;
};

// Reads <folder>/device.json; throws ProfileError.
Profile loadProfile(const std::filesystem::path& folder);

// The shipped profiles: folders under `profilesRoot` that hold a device.json.
std::vector<std::string> listProfiles(const std::filesystem::path& profilesRoot);
inline constexpr const char* kDefaultProfile = "quillon-arm-5";

} // namespace kinglet::emulator
