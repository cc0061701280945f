#include "kinglet/emulator/arm_code/arm_code_scenes.h"

#include "arm_image.h"
#include "arm_runner.h"
#include "kinglet/emulator/kernel/kernel_layout.h"
#include "kinglet/emulator/memory/page_flags.h"

#include <mutex>
#include <stdexcept>

namespace kinglet::emulator {
namespace {

namespace kl = kernel_layout;
using arm_code::ArmFunction;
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

constexpr uint32_t kNop = 0xE1A00000;

// A frame-pointer function that calls one other function (patched at +24).
ArmFunction FramePointerCaller() {
    return {{0xE1A0C00D,  // mov r12, sp
             0xE92D000F,  // stmdb sp!, {r0-r3}
             0xE92D5810,  // stmdb sp!, {r4, r11, r12, lr}
             0xE24CB010,  // sub r11, r12, #16
             0xE24DD008,  // sub sp, sp, #8
             0xE3A04001,  // mov r4, #1
             kNop,        // bl callee
             0xE91BA810}, // ldmdb r11, {r4, r11, sp, pc}
            5,
            8,
            false};
}
constexpr uint32_t kFramePointerCallerCall = 24;

// An exception-handler function calling through a literal (patched at +20).
ArmFunction GuardedCaller() {
    return {{0xE92D4010, // stmdb sp!, {r4, lr}
             0xE3A04002, // mov r4, #2
             0xE59FC004, // ldr r12, [pc, #4]
             0xE12FFF3C, // blx r12
             0xE8BD8010, // ldmia sp!, {r4, pc}
             0},         // the callee's address
            1,
            5,
            true};
}
constexpr uint32_t kGuardedCallerTarget = 20;

ArmFunction Leaf() {
    return {{0xE0800001,  // add r0, r0, r1
             0xE2800001,  // add r0, r0, #1
             0xE1A0F00E}, // mov pc, lr
            0,
            3,
            false};
}
constexpr uint32_t kLeafStop = 4;

// A library function whose frame size comes from a literal through R12; it
// calls the address in its second literal (patched at +36).
ArmFunction LiteralFrameWorker() {
    return {{0xE92D4010, // stmdb sp!, {r4, lr}
             0xE59FC014, // ldr r12, [pc, #20]
             0xE04DD00C, // sub sp, sp, r12
             0xE59F4010, // ldr r4, [pc, #16]
             0xE12FFF34, // blx r4
             0xE08DD00C, // add sp, sp, r12
             0xE8BD8010, // ldmia sp!, {r4, pc}
             kNop,
             0x00000100, // the frame's size
             0},         // the callee's address
            3,
            8,
            false};
}
constexpr uint32_t kWorkerTarget = 36;

// Calls into another process through the kernel's trap.
ArmFunction TrapCaller() {
    return {{0xE92D4030, // stmdb sp!, {r4, r5, lr}
             0xE24DD008, // sub sp, sp, #8
             0xE59FC008, // ldr r12, [pc, #8]
             0xE12FFF3C, // blx r12
             0xE28DD008, // add sp, sp, #8
             0xE8BD8030, // ldmia sp!, {r4, r5, pc}
             kTrapAddress},
            2,
            6,
            false};
}

// The server's handler and the function it calls (patched at +12).
ArmFunction Server() {
    return {{0xE92D4070,  // stmdb sp!, {r4-r6, lr}
             0xE24DD010,  // sub sp, sp, #16
             0xE3A04005,  // mov r4, #5
             kNop,        // bl inner
             0xE28DD010,  // add sp, sp, #16
             0xE8BD8070}, // ldmia sp!, {r4-r6, pc}
            2,
            6,
            false};
}
constexpr uint32_t kServerCall = 12;

ArmFunction ServerInner() {
    return {{0xE52DE004,  // str lr, [sp, #-4]!
             0xE92D0030,  // stmdb sp!, {r4, r5}
             0xE24DD008,  // sub sp, sp, #8
             0xE3A00000,  // mov r0, #0
             0xE28DD008,  // add sp, sp, #8
             0xE8BD0030,  // ldmia sp!, {r4, r5}
             0xE49DF004}, // ldr pc, [sp], #4
            3,
            7,
            false};
}
constexpr uint32_t kInnerStop = 8; // inside the prolog, after the register save

class SceneBuilder {
public:
    explicit SceneBuilder(Kernel& kernel) : m_kernel(kernel) {}

    ArmCodeScenes Build() {
        m_walker = CreateProcess(u"armwalk.exe");
        m_server = CreateProcess(u"armserve.exe");
        const uint32_t library = ReserveLibrary();
        ArmImage walkerImage(m_kernel.slotBase(m_walker) + kImageBase, kImageBase);
        ArmImage serverImage(m_kernel.slotBase(m_server) + kImageBase, kImageBase);
        ArmImage libraryImage(library, library);

        const uint32_t mainLocal = walkerImage.Add(FramePointerCaller());
        const uint32_t mainRemote = walkerImage.Add(FramePointerCaller());
        const uint32_t guarded = walkerImage.Add(GuardedCaller());
        const uint32_t trapCaller = walkerImage.Add(TrapCaller());
        const uint32_t leaf = walkerImage.Add(Leaf());
        const uint32_t worker = libraryImage.Add(LiteralFrameWorker());
        m_serve = serverImage.Add(Server());
        const uint32_t inner = serverImage.Add(ServerInner());
        Link(walkerImage, mainLocal + kFramePointerCallerCall, guarded);
        Link(walkerImage, mainRemote + kFramePointerCallerCall, trapCaller);
        walkerImage.Patch(guarded + kGuardedCallerTarget, worker);
        libraryImage.Patch(worker + kWorkerTarget, leaf);
        Link(serverImage, m_serve + kServerCall, inner);

        Place(walkerImage);
        Place(serverImage);
        Place(libraryImage);
        AddLibraryModule(libraryImage);
        m_regions = {Region(walkerImage), Region(serverImage), Region(libraryImage)};

        ArmCodeScenes scenes;
        scenes.walkerProcessId = m_kernel.processId(m_walker);
        scenes.serverProcessId = m_kernel.processId(m_server);
        scenes.threads.push_back(StopThread("in-process chain", mainLocal, leaf + kLeafStop, 0));
        scenes.threads.push_back(StopThread("across processes", mainRemote, inner + kInnerStop, 0));
        scenes.threads.push_back(StopThread("across processes onto the secure stack", mainRemote,
                                            inner + kInnerStop, 0, StackUse::kServerOnSecure));
        scenes.threads.push_back(StopThread("across processes from the secure stack", mainRemote,
                                            inner + kInnerStop, 0, StackUse::kCallerOnSecure));
        // Only the outermost return leaves the stack: it starts one word above it.
        auto leaving = StopThread("leaves its stack", mainLocal, leaf + kLeafStop, 4);
        leaving.leavesStack = true;
        scenes.threads.push_back(leaving);
        return scenes;
    }

private:
    static void Link(ArmImage& image, uint32_t site, uint32_t target) {
        image.Patch(site, arm_code::BranchAndLink(site, target));
    }
    static arm_code::Region Region(const ArmImage& image) {
        return {image.RunBase(), arm_code::kImageSize};
    }

    uint32_t CreateProcess(const std::u16string& name) {
        ProcessSpec spec;
        spec.name = name;
        spec.path = u"\\windows\\" + name;
        spec.imageBase = kImageBase;
        spec.summary.virtualBase = kImageBase;
        spec.summary.virtualSize = arm_code::kImageSize;
        spec.summary.osMajor = 4;
        spec.summary.osMinor = 20;
        const uint32_t process = m_kernel.createProcess(spec);
        if (process == 0) {
            throw std::runtime_error("ARM code scenes: no room for a process");
        }
        return process;
    }

    uint32_t ReserveLibrary() {
        const auto reserved =
            m_kernel.memory().reserve(0, arm_code::kImageSize, kMemImage, kPageExecuteReadWrite,
                                      kLibrarySlotLow, kLibrarySlotHigh);
        if (reserved.error != 0) {
            throw std::runtime_error("ARM code scenes: no room for the library");
        }
        return reserved.address;
    }

    void Place(const ArmImage& image) {
        AddressSpace& memory = m_kernel.memory();
        if (image.RunBase() >= kLibrarySlotLow && image.RunBase() < kLibrarySlotHigh) {
            memory.commit(image.RunBase(), arm_code::kImageSize, kPageExecuteReadWrite);
        } else {
            const auto placed = memory.allocate(image.RunBase(), arm_code::kImageSize, kMemImage,
                                                kPageExecuteReadWrite, image.RunBase(),
                                                image.RunBase() + arm_code::kImageSize);
            if (placed.error != 0) {
                throw std::runtime_error("ARM code scenes: the image's place is taken");
            }
        }
        const auto bytes = image.Bytes();
        memory.writeRaw(image.RunBase(), bytes.data(), bytes.size());
    }

    void AddLibraryModule(const ArmImage& image) {
        ModuleSpec spec;
        spec.name = u"armlib.dll";
        spec.path = u"\\windows\\armlib.dll";
        spec.base = image.RunBase();
        spec.summary.virtualBase = image.RunBase();
        spec.summary.virtualSize = arm_code::kImageSize;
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
    uint32_t m_walker = 0;
    uint32_t m_server = 0;
    uint32_t m_serve = 0;
    std::vector<arm_code::Region> m_regions;
};

} // namespace

ArmCodeScenes InstallArmCodeScenes(Kernel& kernel) {
    std::lock_guard lock(kernel.mutex());
    return SceneBuilder(kernel).Build();
}

} // namespace kinglet::emulator
