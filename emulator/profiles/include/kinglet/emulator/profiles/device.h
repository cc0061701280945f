#pragma once
// One booted emulated device: its RAM, address space and kernel, built from
// a profile. The device's services and its loader work on what this holds.

#include "kinglet/emulator/kernel/kernel.h"
#include "kinglet/emulator/kernel/time_source.h"
#include "kinglet/emulator/memory/physical_memory.h"
#include "kinglet/emulator/profiles/profile.h"

#include <array>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kinglet::emulator {

// A thread's code to run from its start, so that it stops inside a chain of
// calls with its stack and context made by the code: the images the thread
// can reach, seen at the addresses its code runs at, and its stack.
struct ThreadCodeRegion {
    uint32_t runAddress = 0;
    uint32_t size = 0;
    uint32_t deviceOffset = 0; // runAddress + deviceOffset: where the device keeps it
};
// Registers in the order of a thread object's context: R0 to R12, Sp, Lr, Pc,
// Psr; x86 code keeps Eax, Ebx, Ecx, Edx, Esi, Edi in the first six, Ebp in
// R11's place, Esp, Eip and EFlags in Sp's, Pc's and Psr's.
using ThreadContextWords = std::array<uint32_t, 17>;

struct ThreadCodeRun {
    bool x86 = false; // else ARM: Thumb code
    std::vector<ThreadCodeRegion> code;
    ThreadCodeRegion stack;
    ThreadContextWords start{};
};
struct ThreadCodeStop {
    ThreadContextWords registers{};
    // The stopped Pc, then the call site of each call not returned, innermost
    // first, in the form the code ran at.
    std::vector<uint32_t> frames;
};
// Runs the code (writing the stack back into the device's memory); no value
// when the code reached no chain of calls.
using ThreadCodeRunner =
    std::function<std::optional<ThreadCodeStop>(AddressSpace& memory, const ThreadCodeRun& run)>;

struct BootOptions {
    // Folder with one subfolder per processor ("ARM", "x86") holding the images
    // of OS 5.00, and in it one per other OS version ("ARM/4.20").
    std::filesystem::path imagesRoot;
    // The kernel's clock; the device keeps its own steady clock when null.
    TimeSource* clock = nullptr;
    // Runs the threads of the device in their images' code; without it their
    // contexts are laid out without running anything.
    ThreadCodeRunner threadCode;
};

// The folder of the images built for the profile's processor and OS version:
// <processor>/<major>.<minor> where that build exists, else <processor>.
std::filesystem::path ImageFolder(const std::filesystem::path& imagesRoot, const Profile& profile);

// A device file that is a copy of a PC file (an image the profile names).
struct DeviceImageFile {
    std::u16string devicePath; // "\\windows\\coredll.dll"
    std::filesystem::path hostFile;
};

class DeviceBuilder;

class Device {
public:
    // Boots the profile; throws ProfileError when it names something that
    // cannot be found or does not fit (images, modules, processes).
    static std::unique_ptr<Device> boot(const Profile& profile, const BootOptions& options);
    ~Device();

    const Profile& profile() const { return m_profile; }
    PhysicalMemory& ram() { return *m_ram; }
    AddressSpace& memory() { return *m_memory; }
    Kernel& kernel() { return *m_kernel; }
    const std::vector<DeviceImageFile>& imageFiles() const { return m_imageFiles; }
    // A ROM file for an image whose code was placed after boot (before the
    // services that serve the files start).
    void addImageFile(DeviceImageFile file) { m_imageFiles.push_back(std::move(file)); }

    // Starts a program of the device's ROM as the boot starts the profile's
    // programs: from the profile's declaration of a process at that path (its
    // threads, modules, heaps, memory and handles). The new process object;
    // throws ProfileError when the path names no program of the profile other
    // than the kernel, or the process cannot be built.
    uint32_t startRomProgram(const std::u16string& devicePath);
    // Builds the profile's programs again, each in its own table entry, as a
    // reset boots them; every process but the kernel must have ended first.
    void rebootProcesses();
    // Opens one handle of the declaration for a running process, as the boot
    // opens the profile's; the handle value, 0 when kernel memory is full.
    uint32_t OpenHandle(uint32_t process, const HandleDecl& decl);

    // The object store that keeps the files the profile's programs hold open:
    // `open` opens a device path there and gives its identifier (0: refused).
    // Files opened before it is set are bound to it then; each file object
    // holds the store's identifier of its path, else the profile's. Null
    // forgets the store (the services that own it end).
    void setFileStore(std::function<uint32_t(const std::u16string& path)> open);

    // The call chain a thread's code executed before it stopped (the stopped
    // Pc, then the call sites, innermost first, as absolute addresses); null
    // for a thread whose context was laid out without running code.
    const std::vector<uint32_t>* executedStack(uint32_t threadId) const;

    // Process object by name (case-insensitive), 0 when there is none.
    uint32_t processByName(const std::u16string& name) const;
    uint32_t deviceManager() const { return processByName(u"device.exe"); }

private:
    explicit Device(const Profile& profile);
    friend class DeviceBuilder;

    Profile m_profile;
    std::unique_ptr<SteadyTimeSource> m_ownClock;
    std::unique_ptr<PhysicalMemory> m_ram;
    std::unique_ptr<AddressSpace> m_memory;
    std::unique_ptr<Kernel> m_kernel;
    std::vector<DeviceImageFile> m_imageFiles;
    std::map<uint32_t, std::vector<uint32_t>> m_executedStacks; // by thread id
    std::unique_ptr<DeviceBuilder> m_builder; // kept for the programs started after boot
    struct OpenedFile {
        uint32_t object; // the file object's absolute address
        std::u16string path;
    };
    // A file object of a profile's program: bound to the store, or kept
    // until there is one.
    void openedFile(const OpenedFile& file);
    std::function<uint32_t(const std::u16string&)> m_openFile;
    std::vector<OpenedFile> m_unboundFiles;
};

} // namespace kinglet::emulator
