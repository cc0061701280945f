#include "kinglet/emulator/arm_code/arm_code_scenes.h"

#include "arm_image.h"
#include "arm_runner.h"
#include "kinglet/emulator/kernel/kernel_layout.h"
#include "kinglet/emulator/memory/page_flags.h"

#include <filesystem>
#include <mutex>
#include <stdexcept>

namespace kinglet::emulator {
namespace {

namespace kl = kernel_layout;
using arm_code::ArmImage;
using arm_code::ArmRegisters;

constexpr uint32_t kImageBase = 0x00010000; // slot-relative
constexpr uint32_t kLibrarySlotLow = 0x02000000;
constexpr uint32_t kLibrarySlotHigh = 0x04000000;
constexpr uint32_t kTrapAddress = 0xF000FF00;
constexpr uint32_t kCommittedStack = 0x2000;
constexpr uint32_t kUserMode = 0x10;
// Module objects of OS 4 name their exception directory here.
constexpr uint32_t kModuleExceptionDirectory = 164;
constexpr uint32_t kModuleExceptionDirectorySize = 168;
// A call-stack record: next, return address, previous process, saved Sp.
constexpr uint32_t kRecordSize = 16;
// The secure stack: 64 KB with its thread-local storage block at the top.
constexpr uint32_t kSecureStackSize = 0x10000;
constexpr uint32_t kStorageBlockSize = 0x100;

class SceneBuilder {
public:
    SceneBuilder(Kernel& kernel, const std::filesystem::path& imageFolder)
        : m_kernel(kernel), m_imageFolder(imageFolder) {}

    ArmCodeScenes Build() {
        ArmImage walkerImage(m_imageFolder / "armwalk.exe");
        ArmImage serverImage(m_imageFolder / "armserve.exe");
        ArmImage libraryImage(m_imageFolder / "armlib.dll");
        m_walker = CreateProcess(u"armwalk.exe", walkerImage);
        m_server = CreateProcess(u"armserve.exe", serverImage);
        ReserveLibrary(libraryImage);

        const uint32_t mainLocal = walkerImage.Address("LocalCaller");
        const uint32_t mainRemote = walkerImage.Address("RemoteCaller");
        const uint32_t leaf = walkerImage.Address("Leaf");
        const uint32_t leafStop = walkerImage.Address("LeafStop");
        m_serve = serverImage.Address("Server");
        const uint32_t innerStop = serverImage.Address("ServerInnerStop");
        // The addresses known only at run time: across images, and the trap.
        walkerImage.Patch(walkerImage.Address("GuardedCallerTarget"),
                          libraryImage.Address("LiteralFrameWorker"));
        walkerImage.Patch(walkerImage.Address("TrapCallerTarget"), kTrapAddress);
        libraryImage.Patch(libraryImage.Address("LiteralFrameWorkerTarget"), leaf);

        Place(walkerImage);
        Place(serverImage);
        Place(libraryImage);
        AddLibraryModule(libraryImage);
        m_regions = {Region(walkerImage), Region(serverImage), Region(libraryImage)};

        ArmCodeScenes scenes;
        for (const char16_t* name : {u"armwalk.exe", u"armserve.exe", u"armlib.dll"}) {
            const std::u16string file(name);
            scenes.imageFiles.push_back(
                {u"\\windows\\" + file, m_imageFolder / std::string(file.begin(), file.end())});
        }
        scenes.walkerProcessId = m_kernel.processId(m_walker);
        scenes.serverProcessId = m_kernel.processId(m_server);
        scenes.threads.push_back(StopThread("in-process chain", mainLocal, leafStop, 0));
        scenes.threads.push_back(StopThread("across processes", mainRemote, innerStop, 0));
        scenes.threads.push_back(StopThread("across processes onto the secure stack", mainRemote,
                                            innerStop, 0, StackUse::kServerOnSecure));
        scenes.threads.push_back(StopThread("across processes from the secure stack", mainRemote,
                                            innerStop, 0, StackUse::kCallerOnSecure));
        // Only the outermost return leaves the stack: it starts one word above it.
        auto leaving = StopThread("leaves its stack", mainLocal, leafStop, 4);
        leaving.leavesStack = true;
        scenes.threads.push_back(leaving);
        return scenes;
    }

private:
    static arm_code::Region Region(const ArmImage& image) {
        return {image.RunBase(), image.Size()};
    }

    // The process of an image linked at 0x10000, which then runs in its slot.
    uint32_t CreateProcess(const std::u16string& name, ArmImage& image) {
        if (image.Summary().virtualBase != kImageBase) {
            throw std::runtime_error("ARM code scenes: a process image not linked at 0x10000");
        }
        ProcessSpec spec;
        spec.name = name;
        spec.path = u"\\windows\\" + name;
        spec.imageBase = kImageBase;
        spec.summary = image.Summary();
        const uint32_t process = m_kernel.createProcess(spec);
        if (process == 0) {
            throw std::runtime_error("ARM code scenes: no room for a process");
        }
        image.SetRunBase(m_kernel.slotBase(process) + kImageBase);
        return process;
    }

    // The library's place: its base, which its debug information and function
    // table name.
    void ReserveLibrary(const ArmImage& image) {
        const auto reserved =
            m_kernel.memory().reserve(image.RunBase(), image.Size(), kMemImage,
                                      kPageExecuteReadWrite, kLibrarySlotLow, kLibrarySlotHigh);
        if (reserved.error != 0 || reserved.address != image.RunBase()) {
            throw std::runtime_error("ARM code scenes: the library's base is taken");
        }
    }

    void Place(const ArmImage& image) {
        AddressSpace& memory = m_kernel.memory();
        if (image.RunBase() >= kLibrarySlotLow && image.RunBase() < kLibrarySlotHigh) {
            memory.commit(image.RunBase(), image.Size(), kPageExecuteReadWrite);
        } else {
            const auto placed =
                memory.allocate(image.RunBase(), image.Size(), kMemImage, kPageExecuteReadWrite,
                                image.RunBase(), image.RunBase() + image.Size());
            if (placed.error != 0) {
                throw std::runtime_error("ARM code scenes: the image's place is taken");
            }
        }
        const auto& bytes = image.Bytes();
        memory.writeRaw(image.RunBase(), bytes.data(), bytes.size());
    }

    void AddLibraryModule(const ArmImage& image) {
        ModuleSpec spec;
        spec.name = u"armlib.dll";
        spec.path = u"\\windows\\armlib.dll";
        spec.base = image.RunBase();
        spec.summary = image.Summary();
        const uint32_t module = m_kernel.addModule(spec);
        m_kernel.write32(module + kModuleExceptionDirectory, image.TableAddress());
        m_kernel.write32(module + kModuleExceptionDirectorySize, image.TableSize());
    }

    // A thread of the walker process that ran from entry until stop.
    // Which part of a cross-process call runs on the thread's secure stack: the
    // server (the thread is left on the secure stack), or the caller (the
    // kernel keeps the caller's R4 to R11 on the secure stack and runs the
    // server on the normal one).
    enum class StackUse { kNormalOnly, kServerOnSecure, kCallerOnSecure };

    ArmThreadScene StopThread(const std::string& name, uint32_t entry, uint32_t stop,
                              uint32_t spAboveStorage, StackUse use = StackUse::kNormalOnly) {
        ThreadSpec spec;
        spec.startAddress = entry - m_kernel.slotBase(m_walker);
        spec.runState = kl::kBlocked;
        const uint32_t thread = m_kernel.createThread(m_walker, spec);
        if (thread == 0) {
            throw std::runtime_error("ARM code scenes: no room for a thread");
        }
        const uint32_t stackTop = m_kernel.read32(thread + kl::thread::kStackBase) +
                                  m_kernel.read32(thread + kl::thread::kStackSize);
        arm_code::ArmRunner runner(m_kernel.memory());
        for (const auto& region : m_regions) {
            runner.AddCode(region);
        }
        runner.AddStack({stackTop - kCommittedStack, kCommittedStack});
        const uint32_t secureStorage =
            use == StackUse::kNormalOnly ? 0 : AddSecureStack(thread, runner);
        const uint32_t normalStorage = m_kernel.read32(thread + kl::thread::kTlsNonSecure);
        runner.AddTrap({kTrapAddress, [=, this](ArmRegisters& registers, const auto& write) {
                            if (use == StackUse::kCallerOnSecure) {
                                EnterServerFromSecure(thread, registers, write, normalStorage);
                            } else {
                                EnterServer(thread, registers, secureStorage);
                            }
                        }});
        ArmRegisters start{};
        for (int reg = 0; reg < 13; ++reg) {
            start[reg] = 0x01010101u * static_cast<uint32_t>(reg + 1);
        }
        start[arm_code::kSp] =
            (use == StackUse::kCallerOnSecure ? secureStorage : normalStorage) + spAboveStorage;
        start[arm_code::kLr] =
            m_kernel.slotBase(m_walker) + kImageBase + 0x100; // no function there
        start[arm_code::kPc] = entry;
        start[arm_code::kPsr] = kUserMode;
        const auto result = runner.Run(start, stop);
        if (use == StackUse::kServerOnSecure) {
            m_kernel.write32(thread + kl::thread::kTls, secureStorage);
        }
        m_kernel.memory().writeRaw(thread + kl::thread::kContext, result.registers.data(),
                                   kl::thread::kContextSize);
        ArmThreadScene scene{
            name, m_kernel.threadId(thread), m_kernel.processId(m_walker), {}, false};
        scene.frames.push_back({stop, ProcessOf(stop)});
        for (const uint32_t site : result.callSites) {
            scene.frames.push_back({site, ProcessOf(site)});
        }
        return scene;
    }

    // The kernel's side of the trap: a call-stack record for the walker's
    // call, and the call sent on to the server with the kernel's return.
    // With the top of another stack (its storage block) the call moves to that
    // stack, and the record keeps the caller's stack pointer.
    void EnterServer(uint32_t thread, ArmRegisters& registers, uint32_t otherStackTop) {
        const uint32_t record = m_kernel.heap().allocate(kRecordSize);
        m_kernel.write32(record + 0, m_kernel.read32(thread + kl::thread::kCallStackTop));
        m_kernel.write32(record + 4, registers[arm_code::kLr]);
        m_kernel.write32(record + 8, m_walker);
        m_kernel.write32(record + 12, otherStackTop != 0 ? registers[arm_code::kSp] : 0);
        if (otherStackTop != 0) {
            registers[arm_code::kSp] = otherStackTop;
        }
        m_kernel.write32(thread + kl::thread::kCallStackTop, record);
        registers[arm_code::kLr] = m_kernel.read32(kl::kKernelReturnAddress);
        registers[arm_code::kPc] = m_serve;
    }

    // The kernel's side of a trap from the secure stack: the caller's R4 to R11
    // saved on it, the record pointing at them, and the server run on the
    // normal stack with those registers changed.
    void EnterServerFromSecure(uint32_t thread, ArmRegisters& registers,
                               const arm_code::WordWriter& write, uint32_t normalStorage) {
        const uint32_t saved = registers[arm_code::kSp] - 32;
        for (int reg = 4; reg <= 11; ++reg) {
            write(saved + 4 * static_cast<uint32_t>(reg - 4), registers[reg]);
            registers[reg] = 0xBAD00000u + static_cast<uint32_t>(reg);
        }
        registers[arm_code::kSp] = saved;
        EnterServer(thread, registers, normalStorage);
    }

    // A secure stack for the thread (its storage block at the top); returns
    // the storage block's address.
    uint32_t AddSecureStack(uint32_t thread, arm_code::ArmRunner& runner) {
        const uint32_t slot = m_kernel.slotBase(m_walker);
        const auto stack =
            m_kernel.memory().allocate(0, kSecureStackSize, kMemPrivate, kPageReadWrite,
                                       slot + 0x00100000, slot + kl::kProcessDataOffset);
        if (stack.error != 0) {
            throw std::runtime_error("ARM code scenes: no room for a secure stack");
        }
        runner.AddStack({stack.address, kSecureStackSize});
        const uint32_t storage = stack.address + kSecureStackSize - kStorageBlockSize;
        m_kernel.write32(thread + kl::thread::kTlsSecure, storage);
        return storage;
    }

    // Code in the server's slot ran in the server; everything else (its own
    // image, the library) in the walker.
    uint32_t ProcessOf(uint32_t address) const {
        const uint32_t serverBase = m_kernel.slotBase(m_server);
        const bool inServer = address >= serverBase && address - serverBase < 0x02000000;
        return m_kernel.processId(inServer ? m_server : m_walker);
    }

    Kernel& m_kernel;
    std::filesystem::path m_imageFolder;
    uint32_t m_walker = 0;
    uint32_t m_server = 0;
    uint32_t m_serve = 0;
    std::vector<arm_code::Region> m_regions;
};

} // namespace

ArmCodeScenes InstallArmCodeScenes(Kernel& kernel, const std::filesystem::path& imageFolder) {
    std::lock_guard lock(kernel.mutex());
    return SceneBuilder(kernel, imageFolder).Build();
}

} // namespace kinglet::emulator
