// Booting a device from its profile: images, modules, processes with their
// threads, heaps, allocations, critical sections and handles.
#include "image_binding.h"
#include "kinglet/emulator/memory/slots.h"
#include "kinglet/emulator/profiles/device.h"
#include "kinglet/emulator/profiles/pe_header_reader.h"
#include "kinglet/protocol/text.h"
#include "profile_strings.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <list>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <utility>

namespace kinglet::emulator {

namespace kl = kernel_layout;

namespace {

constexpr uint32_t kSharedImageSlotLow = 0x02000000; // execute-in-place libraries
constexpr uint32_t kSharedImageSlotHigh = 0x04000000;
constexpr uint32_t kLibraryTop = kl::kProcessDataOffset; // relocated libraries grow down from here
constexpr uint32_t kSharedMappings = kSharedSpaceBase;
// What the kernel records of an image loaded from the device's ROM files.
// The file type the kernel gives images run from the ROM.
constexpr uint8_t romImageFile(uint32_t osMajor) {
    return osMajor < 5 ? 3 : 7;
}
constexpr uint16_t kPageable = 1;
constexpr uint32_t kSystemTlsSlots = 0x0000003F; // the storage slots the system keeps
constexpr uint32_t kThumbState = 0x20;           // the Psr's T bit
constexpr uint32_t kX86InterruptsOn = 0x202;     // EFlags: IF and the reserved bit
constexpr uint32_t kThreadCodeStack = 0x4000;    // of a thread's stack, what its code may use

// UTF-8 form of device text, used here to build error messages.
std::string narrow(const std::u16string& text) {
    return protocol::Utf16ToUtf8(text);
}

// Works only for an alignment that is a power of two, since it clears the low bits with a mask.
// With an alignment of 0x10000, 0x12345 becomes 0x20000 and 0x20000 stays as it is; 0 stays 0.
uint32_t roundUp(uint32_t value, uint32_t alignment) {
    return (value + alignment - 1) & ~(alignment - 1);
}

} // namespace

std::filesystem::path ImageFolder(const std::filesystem::path& imagesRoot, const Profile& profile) {
    char version[16];
    std::snprintf(version, sizeof version, "%u.%02u", profile.osMajor, profile.osMinor);
    const auto processorFolder = imagesRoot / profile.processor;
    const auto versionFolder = processorFolder / version;
    std::error_code ignored;
    return std::filesystem::exists(versionFolder / "images.json", ignored) ? versionFolder
                                                                           : processorFolder;
}

class DeviceBuilder {
public:
    DeviceBuilder(Device& device, const BootOptions& options) : m_d(device), m_options(options) {}

    void build();
    // A process declared after boot: built as the boot builds the profile's,
    // in that table entry (-1: the first free one).
    uint32_t startProgram(const ProcessDecl& decl, int tableIndex = -1);
    uint32_t OpenHandle(uint32_t process, const HandleDecl& decl) {
        return CreateHandle(decl, process, k().threadsOf(process));
    }

private:
    // What loadModules leaves for attachModules and resolveStart: the kernel's module object and
    // where the code lies.
    struct LoadedModule {
        uint32_t object;
        uint32_t base; // slot-relative, or absolute in the shared image slot
        const PeImage* image;
    };
    // A process that exists in the kernel and has its image mapped. The later steps (modules,
    // threads, heaps, allocations, critical sections, handles) all work from this record.
    struct Started {
        uint32_t process;
        const ProcessDecl* decl;
        const PeImage* image;
    };

    const PeImage& image(const std::string& file, const std::u16string& devicePath);
    std::optional<uint32_t> functionAddress(const std::string& imageFile,
                                            const std::string& function);
    void mapImage(uint32_t base, const PeImage& image, uint32_t runBase);
    std::optional<uint32_t> exportAddress(const std::string& library, const std::string& name);
    void loadModules();
    uint32_t startProcess(const ProcessDecl& decl, int tableIndex);
    void attachModules(const Started& started);
    uint32_t resolveStart(const Started& started, const ThreadDecl& thread,
                          const std::string& where);
    void startThreads(const Started& started, size_t index);
    ThreadCodeRun threadCodeRun(const Started& started, uint32_t thread);
    void runThreadCode(const Started& started, uint32_t thread);
    void buildHeaps(const Started& started);
    void buildAllocations(const Started& started);
    void buildCriticalSections(const Started& started);
    void buildHandles(const Started& started, size_t index);
    uint32_t CreateHandle(const HandleDecl& decl, uint32_t owner,
                          const std::vector<uint32_t>& threads);
    uint32_t openDevice(const HandleDecl& handle, uint32_t owner);
    uint32_t createMapping(const HandleDecl& handle);
    [[noreturn]] void fail(const std::string& where, const std::string& what) const {
        throw ProfileError("device.json: " + where + " " + what);
    }
    Kernel& k() { return *m_d.m_kernel; }

    Device& m_d;
    // Held by value, because images may still be read from imagesRoot after boot has returned and
    // the caller's options are gone.
    BootOptions m_options;
    std::map<std::string, std::unique_ptr<PeImage>> m_images;
    std::map<std::u16string, LoadedModule> m_modules; // by lower-case name
    // Grows in the order of starting. The front entry is the kernel, which resolveStart and build
    // rely on, so nothing may be inserted before it.
    std::vector<Started> m_started;
    // A list, because Started keeps pointers to these declarations and adding to a list never
    // moves the elements already in it.
    std::list<ProcessDecl> m_programs; // declarations of the processes started after boot
    std::map<std::u16string, uint32_t> m_devices; // "COM1" -> device record
    // Empty until functionAddress first needs it, then kept, even when the file could not be read.
    std::optional<nlohmann::json> m_manifest;     // images.json of the processor's images
    // Upper limit for the next relocated library, as an offset in a slot. It only moves down, and
    // it also bounds the private allocations of each process.
    uint32_t m_nextLibraryTop = kLibraryTop;
    // Where the search for the next shared mapping starts; createMapping moves it up past each
    // region it gets.
    uint32_t m_nextMapping = kSharedMappings;
};

const PeImage& DeviceBuilder::image(const std::string& file, const std::u16string& devicePath) {
    auto& slot = m_images[file];
    if (!slot) {
        const auto path = ImageFolder(m_options.imagesRoot, m_d.m_profile) / file;
        try {
            slot = std::make_unique<PeImage>(readPeImage(path));
        } catch (const std::runtime_error& e) {
            throw ProfileError(std::string("device.json: image \"") + file +
                               "\" cannot be used: " + e.what());
        }
        m_d.m_imageFiles.push_back({devicePath, path});
    }
    return *slot;
}

// A function's relative address, from the exports or from the images'
// manifest (which lists every function of an image with its address).
std::optional<uint32_t> DeviceBuilder::functionAddress(const std::string& imageFile,
                                                       const std::string& function) {
    if (!m_manifest) {
        m_manifest = nlohmann::json::object();
        std::ifstream in(ImageFolder(m_options.imagesRoot, m_d.m_profile) / "images.json");
        if (in)
            m_manifest = nlohmann::json::parse(in, nullptr, false);
    }
    if (!m_manifest->is_object() || !m_manifest->contains("images"))
        return std::nullopt;
    // The images' build writes every entry; one of another shape is refused
    // by name rather than failing deep in the reader.
    const auto refuse = [](const std::string& what) {
        return ProfileError("images.json: " + what);
    };
    const nlohmann::json& images = (*m_manifest)["images"];
    if (!images.is_array())
        throw refuse("\"images\" is not a list");
    for (const auto& entry : images) {
        if (!entry.is_object() || !entry.contains("name") || !entry["name"].is_string())
            throw refuse("an entry of \"images\" is not an image with a name");
        if (entry["name"].get<std::string>() != imageFile)
            continue;
        for (const char* list : {"exports", "functions"}) {
            if (!entry.contains(list))
                continue;
            if (!entry[list].is_array())
                throw refuse(imageFile + ": \"" + list + "\" is not a list");
            for (const auto& f : entry[list]) {
                if (!f.is_object() || !f.contains("name") || !f["name"].is_string() ||
                    !f.contains("rva") || !f["rva"].is_number_unsigned() ||
                    f["rva"].get<uint64_t>() > UINT32_MAX)
                    throw refuse(imageFile + ": an entry of \"" + list +
                                 "\" is not a function with a name and an address");
                if (f["name"].get<std::string>() == function)
                    return f["rva"].get<uint32_t>();
            }
        }
    }
    return std::nullopt;
}

// What an image imports from a library of the device: the library's base in
// the form its code runs at, plus the export's relative address.
std::optional<uint32_t> DeviceBuilder::exportAddress(const std::string& library,
                                                     const std::string& name) {
    const auto module = m_modules.find(protocol::FoldDeviceName(protocol::Utf8ToUtf16(library)));
    if (module == m_modules.end())
        return std::nullopt;
    const auto exported = module->second.image->exports.find(name);
    if (exported == module->second.image->exports.end())
        return std::nullopt;
    return module->second.base + exported->second;
}

// Maps headers and sections with their protections into a fresh image
// allocation at base, relocated and bound for code that runs at runBase.
void DeviceBuilder::mapImage(uint32_t base, const PeImage& pe, uint32_t runBase) {
    AddressSpace& memory = *m_d.m_memory;
    const uint32_t size = roundUp(pe.summary.virtualSize, kPageSize);
    if (memory.reserve(base, size, kMemImage, kPageExecuteWriteCopy).error != kErrorSuccess)
        fail("image " + pe.file.filename().string(), "does not fit at " + std::to_string(base));
    const uint32_t headers = roundUp(std::max<uint32_t>(pe.headersSize, 1), kPageSize);
    memory.commit(base, headers, kPageReadOnly);
    memory.writeRaw(base, pe.bytes.data(), std::min<size_t>(pe.headersSize, pe.bytes.size()));
    for (const PeSection& s : pe.sections) {
        const uint32_t length = roundUp(std::max(s.virtualSize, s.rawSize), kPageSize);
        if (length == 0 || s.virtualAddress + length > size)
            continue;
        memory.commit(base + s.virtualAddress, length, s.protection());
        memory.writeRaw(base + s.virtualAddress, pe.bytes.data() + s.rawOffset,
                        std::min(s.rawSize, s.virtualSize ? s.virtualSize : s.rawSize));
    }
    RelocateImage(memory, base, runBase, pe);
    BindImports(memory, base, pe, [this](const std::string& library, const std::string& name) {
        return exportAddress(library, name);
    });
}

void DeviceBuilder::loadModules() {
    for (size_t i = 0; i < m_d.m_profile.modules.size(); ++i) {
        const ModuleDecl& decl = m_d.m_profile.modules[i];
        const PeImage& pe = image(decl.image, decl.path);
        const std::string where = "modules[" + std::to_string(i) + "]";
        uint32_t base = 0;
        const uint32_t preferred = pe.summary.virtualBase;
        if (decl.base) {
            base = *decl.base;
        } else if (preferred >= kSharedImageSlotLow && preferred < kSharedImageSlotHigh) {
            base = preferred; // an execute-in-place library keeps its place
        } else {
            base = m_nextLibraryTop - roundUp(pe.summary.virtualSize, kAllocationGranularity);
        }
        if (base < kSharedImageSlotLow) {
            if (base < 0x00100000)
                fail(where + ".base", "leaves no room below the libraries");
            m_nextLibraryTop = std::min(m_nextLibraryTop, base);
        } else if (base < kSharedImageSlotHigh) {
            mapImage(base, pe, base);
        } else {
            fail(where + ".base", "must lie below 0x04000000");
        }
        ModuleSpec spec;
        spec.name = decl.name;
        spec.path = decl.path;
        spec.base = base;
        spec.entryPoint = base + pe.entryPoint;
        spec.summary = pe.summary;
        spec.fileType = romImageFile(m_d.m_profile.osMajor);
        spec.objectStore = 1;
        spec.pagingMode = kPageable;
        if (decl.zones)
            spec.debugZones =
                k().createDebugZones({decl.zones->name, decl.zones->zoneNames, decl.zones->mask});
        m_modules[protocol::FoldDeviceName(decl.name)] = {k().addModule(spec), base, &pe};
    }
}

uint32_t DeviceBuilder::startProcess(const ProcessDecl& decl, int tableIndex) {
    const PeImage& pe = image(decl.image, decl.path);
    ProcessSpec spec;
    spec.name = decl.name;
    spec.path = decl.path;
    spec.commandLine = decl.commandLine;
    spec.tableIndex = tableIndex;
    spec.trust = decl.trust;
    spec.debugActive = decl.debugActive ? 1 : 0;
    const uint32_t preferred = pe.summary.virtualBase;
    spec.imageBase = preferred;
    spec.entryPoint = preferred + pe.entryPoint;
    spec.summary = pe.summary;
    spec.fileType = romImageFile(m_d.m_profile.osMajor);
    spec.pagingMode = kPageable;
    spec.tlsLow = kSystemTlsSlots;
    if (decl.zones)
        spec.debugZones =
            k().createDebugZones({decl.zones->name, decl.zones->zoneNames, decl.zones->mask});
    const uint32_t process = k().createProcess(spec);
    if (!process)
        fail("processes[" + std::to_string(tableIndex) + "]", "finds no free process table entry");
    const uint32_t where = resolveSlotAlias(preferred, k().slotBase(process));
    if (preferred >= kSlotSize && preferred < kKernelSpaceBase)
        fail("processes[" + std::to_string(tableIndex) + "].image",
             "must be based in its slot or in kernel space");
    mapImage(where, pe, preferred);
    m_started.push_back({process, &decl, &pe});
    return process;
}

void DeviceBuilder::attachModules(const Started& started) {
    for (const auto& [name, references] : started.decl->modules) {
        const LoadedModule& module = m_modules.at(protocol::FoldDeviceName(name));
        k().setModuleUse(module.object, k().tableIndex(started.process), references);
        // A relocated library has its own copy in every slot that uses it.
        if (module.base < kSlotSize)
            mapImage(k().slotBase(started.process) + module.base, *module.image, module.base);
    }
}

// "entry", "module!function" or "module+0xOFFSET", as the kernel stores the
// start address (slot-relative for the process's own image and libraries).
uint32_t DeviceBuilder::resolveStart(const Started& started, const ThreadDecl& thread,
                                     const std::string& where) {
    const std::string& start = thread.start;
    // Needs no lookup: the entry point is taken straight from the process's own image.
    if (start == "entry")
        return started.image->summary.virtualBase + started.image->entryPoint;
    const size_t bang = start.find('!');
    const size_t plus = start.find('+');
    // An exclamation mark takes precedence over a plus sign, so a function name may itself contain
    // a plus. A separator at position 0 leaves no module name and is refused.
    const size_t cut = bang != std::string::npos ? bang : plus;
    if (cut == std::string::npos || cut == 0)
        fail(where, "has value \"" + start +
                        "\"; expected \"entry\", \"module!export\" or \"module+0xOFFSET\"");
    const std::u16string module =
        protocol::FoldDeviceName(protocol::Utf8ToUtf16(start.substr(0, cut)));
    uint32_t base = 0;
    const PeImage* pe = nullptr;
    std::string imageFile;
    // The process's own name is tried first, then the kernel's, then the loaded modules, so a
    // module that shares a name with either is not reached.
    if (module == protocol::FoldDeviceName(started.decl->name)) {
        base = started.image->summary.virtualBase;
        pe = started.image;
        imageFile = started.decl->image;
    } else if (module == protocol::FoldDeviceName(m_started.front().decl->name)) {
        // Code of the kernel's own image, run by a thread of another process.
        base = m_started.front().image->summary.virtualBase;
        pe = m_started.front().image;
        imageFile = m_started.front().decl->image;
    } else if (auto it = m_modules.find(module); it != m_modules.end()) {
        base = it->second.base;
        pe = it->second.image;
        imageFile = it->second.image->file.filename().string();
    } else {
        fail(where, "names \"" + start.substr(0, cut) +
                        "\", which is neither the process, the kernel nor a module");
    }
    const std::string rest = start.substr(cut + 1);
    if (bang != std::string::npos) {
        // The image's export table is asked first; the manifest is needed just for functions that
        // are not exported.
        if (auto exported = pe->exports.find(rest); exported != pe->exports.end())
            return base + exported->second;
        if (auto listed = functionAddress(imageFile, rest))
            return base + *listed;
        fail(where, "names function \"" + rest + "\", which the image does not have");
    }
    size_t used = 0;
    unsigned long offset = 0;
    try {
        // Base 0 lets the prefix decide: "0x1A40" is hexadecimal, "6720" is decimal and a leading
        // 0 means octal. A text without a number throws and is turned into used = 0, so that the
        // check below reports it like other bad offsets.
        offset = std::stoul(rest, &used, 0);
    } catch (const std::exception&) {
        used = 0;
    }
    // Comparing used with the length refuses trailing text such as "0x10z". The size check also
    // catches "-1", which stoul wraps to a huge value.
    if (used == 0 || used != rest.size() || offset >= pe->summary.virtualSize)
        fail(where, "has offset \"" + rest + "\"; expected a number inside the image");
    return base + static_cast<uint32_t>(offset);
}

void DeviceBuilder::startThreads(const Started& started, size_t index) {
    const auto& threads = started.decl->threads;
    for (size_t t = 0; t < threads.size(); ++t) {
        const ThreadDecl& decl = threads[t];
        const std::string where =
            "processes[" + std::to_string(index) + "].threads[" + std::to_string(t) + "].start";
        ThreadSpec spec;
        spec.startAddress = resolveStart(started, decl, where);
        spec.priority = spec.basePriority = decl.priority;
        spec.runState = decl.state == "running"    ? kl::kRunning
                        : decl.state == "runnable" ? kl::kRunnable
                                                   : kl::kBlocked;
        spec.waitState = decl.state == "blocked" ? 1 : 0;
        spec.suspendCount = decl.suspendCount;
        spec.kernelMode = decl.kernelMode;
        spec.lastError = decl.lastError;
        spec.stackSize = decl.stackSize;
        spec.kernelLoadPermille = decl.kernelLoadPermille;
        spec.userLoadPermille = decl.userLoadPermille;
        spec.kernelTimeMs = decl.kernelTimeMs;
        spec.userTimeMs = decl.userTimeMs;
        for (uint32_t n = 0; n < decl.count; ++n) {
            const uint32_t thread = k().createThread(started.process, spec);
            if (!thread)
                fail(where, "cannot get a stack in its slot");
            runThreadCode(started, thread);
        }
    }
}

// What a thread of the process can run: its own image and the libraries it
// uses where its code sees them, the execute-in-place libraries and the
// kernel's image; a zero page at 0 for the arguments it starts without; and
// the top of its stack's committed pages (the calls need far less).
ThreadCodeRun DeviceBuilder::threadCodeRun(const Started& started, uint32_t thread) {
    const uint32_t slot = k().slotBase(started.process);
    ThreadCodeRun run;
    auto add = [&run](uint32_t runAddress, const PeImage& pe, uint32_t deviceOffset) {
        run.code.push_back({runAddress, roundUp(pe.summary.virtualSize, kPageSize), deviceOffset});
    };
    const uint32_t own = started.image->summary.virtualBase;
    add(own, *started.image, resolveSlotAlias(own, slot) - own);
    for (const auto& [folded, module] : m_modules) {
        // clang-14 does not let a lambda capture a structured binding.
        const std::u16string& name = folded;
        const bool used = std::any_of(
            started.decl->modules.begin(), started.decl->modules.end(),
            [&](const auto& entry) { return protocol::FoldDeviceName(entry.first) == name; });
        if (module.base >= kSharedImageSlotLow)
            add(module.base, *module.image, 0);
        else if (used)
            add(module.base, *module.image, slot);
    }
    if (const Started& kernel = m_started.front(); kernel.process != started.process)
        add(kernel.image->summary.virtualBase, *kernel.image, 0);
    run.code.push_back({0, kPageSize, 0});
    const uint32_t stackTop =
        k().read32(thread + kl::thread::kStackBase) + k().read32(thread + kl::thread::kStackSize);
    const uint32_t room = std::min(k().read32(thread + kl::thread::kStackSize), kThreadCodeStack);
    uint32_t committed = 0;
    uint32_t probe = 0;
    while (committed < room &&
           m_d.m_memory->readRaw(stackTop - committed - kPageSize, &probe, sizeof probe))
        committed += kPageSize;
    run.stack = {stackTop - committed, committed, 0};
    uint32_t context[17] = {};
    m_d.m_memory->readRaw(thread + kl::thread::kContext, context, sizeof context);
    const uint32_t start = k().read32(thread + kl::thread::kStartAddress);
    const uint32_t storage = k().read32(thread + kl::thread::kTls);
    run.x86 = m_d.m_profile.processor == "x86";
    if (run.x86) {
        run.start[13] = storage - 4; // below the storage block, a return to nowhere (0)
        run.start[15] = start;
        run.start[16] = kX86InterruptsOn;
    } else {
        run.start[13] = storage; // below the storage block; Lr 0 returns nowhere
        run.start[15] = start & ~1u;
        run.start[16] = context[16] | kThumbState;
    }
    return run;
}

// Runs a thread from its start until it stops deep in its calls, and keeps
// its context and the chain it ran.
void DeviceBuilder::runThreadCode(const Started& started, uint32_t thread) {
    if (!m_options.threadCode)
        return;
    const uint32_t slot = k().slotBase(started.process);
    std::optional<ThreadCodeStop> stop;
    try {
        stop = m_options.threadCode(*m_d.m_memory, threadCodeRun(started, thread));
    } catch (const std::exception&) {
        stop.reset(); // code that cannot run keeps the laid-out context
    }
    if (!stop || stop->frames.empty()) {
        m_d.m_executedStacks.erase(k().threadId(thread));
        return;
    }
    auto& registers = stop->registers;
    registers[14] = registers[14] ? resolveSlotAlias(registers[14], slot) : 0;
    registers[15] = resolveSlotAlias(registers[15], slot);
    m_d.m_memory->writeRaw(thread + kl::thread::kContext, registers.data(),
                           kl::thread::kContextSize);
    // A thread id may be a reused handle value: the chain is this thread's alone.
    auto& frames = m_d.m_executedStacks[k().threadId(thread)];
    frames.clear();
    for (const uint32_t frame : stop->frames)
        frames.push_back(resolveSlotAlias(frame, slot));
}

// Expands each block declaration by its count, so one of size 16 with count 3 gives three 16-byte
// blocks in a row, and passes the whole list to the kernel in a single call.
void DeviceBuilder::buildHeaps(const Started& started) {
    for (const HeapDecl& decl : started.decl->heaps) {
        std::vector<Kernel::HeapBlock> blocks;
        for (const HeapBlockDecl& b : decl.blocks)
            blocks.insert(blocks.end(), b.count, Kernel::HeapBlock{b.size, b.flags, b.lockCount});
        if (!k().createHeap(started.process, decl.isDefault, blocks))
            fail("heap of " + narrow(started.decl->name), "does not fit in its slot");
    }
}

// Reserves private regions inside the process's slot, above its first 64 KB and below the lowest
// relocated library. The same upper limit holds for each process, whether or not it uses those
// libraries.
void DeviceBuilder::buildAllocations(const Started& started) {
    AddressSpace& memory = *m_d.m_memory;
    const uint32_t base = k().slotBase(started.process);
    for (const AllocationDecl& decl : started.decl->allocations) {
        for (uint32_t n = 0; n < decl.count; ++n) {
            auto region = memory.reserve(0, decl.size, kMemPrivate, decl.protect, base + 0x00010000,
                                         base + m_nextLibraryTop);
            if (region.error != kErrorSuccess)
                fail("allocations of " + narrow(started.decl->name), "do not fit in its slot");
            // Committing 0x4000 bytes in 4 pieces gives pieces of 0x1000 at offsets 0, 0x1000,
            // 0x2000 and 0x3000; the second and fourth are read-only. The change of protection
            // keeps neighbours apart as separate blocks. With nothing to commit, piece is 0 and
            // the region stays merely reserved.
            const uint32_t piece = decl.committed / decl.pieces;
            for (uint32_t p = 0; p < decl.pieces && piece; ++p)
                memory.commit(region.address + p * piece, piece,
                              (p % 2) ? kPageReadOnly : decl.protect);
        }
    }
}

// The critical sections a process has initialised: the user's record in its
// data area, with the kernel record's address in its third word.
void DeviceBuilder::buildCriticalSections(const Started& started) {
    for (uint32_t n = 0; n < started.decl->criticalSections; ++n) {
        // Room for five 32-bit words; offset 8 below is the third of them.
        const uint32_t user = k().allocateInProcessData(started.process, 20);
        if (!user)
            fail("criticalSections of " + narrow(started.decl->name),
                 "do not fit in its data area");
        // The user's record has to be allocated first, as the kernel's record is created with its
        // address. The link back is written afterwards, so that each one leads to the other.
        const uint32_t record =
            k().createCriticalSection(user, static_cast<uint8_t>(k().tableIndex(started.process)));
        k().write32(user + 8, record);
    }
}

// Takes memory in shared space and wraps it in a mapping object. The region is rounded up to the
// granularity, while the mapping object is given the size as declared.
uint32_t DeviceBuilder::createMapping(const HandleDecl& handle) {
    const uint32_t size = roundUp(handle.size, kAllocationGranularity);
    auto region = m_d.m_memory->allocate(0, size, kMemMapped, kPageReadWrite, m_nextMapping,
                                         kKernelSpaceBase);
    if (region.error != kErrorSuccess)
        fail("mapping \"" + narrow(handle.name) + "\"", "does not fit in shared space");
    m_nextMapping = region.address + size;
    return k().createFileMapping(handle.name, region.address, handle.size, 0, handle.size);
}

// Opens a device for the owner and creates the device record on first use, so several handles to
// the same prefix and index share one record. Both the device and the open record belong to the
// device manager, which must therefore be running.
uint32_t DeviceBuilder::openDevice(const HandleDecl& handle, uint32_t owner) {
    const uint32_t manager = m_d.deviceManager();
    const std::u16string key = handle.prefix + static_cast<char16_t>(u'0' + handle.index);
    // This lookup already inserts an empty entry, so m_devices.size() below counts the new device.
    // The first device gets key number 11, functions at 0x01F01000 and activate id 1; the second
    // gets 12, 0x01F02000 and 2.
    auto& device = m_devices[key];
    if (!device) {
        DeviceSpec spec;
        spec.prefix = handle.prefix;
        spec.index = handle.index;
        spec.library = handle.library;
        spec.deviceName = key + u":";
        spec.busName = u"BuiltInBus_" + key;
        spec.deviceKey =
            u"Drivers\\Active\\" + protocol::Utf8ToUtf16(std::to_string(10 + m_devices.size()));
        spec.functions = 0x01F00000 + static_cast<uint32_t>(m_devices.size()) * 0x1000;
        spec.activateId = static_cast<uint32_t>(m_devices.size());
        device = k().createDevice(manager, spec);
    }
    return k().createOpenDevice(manager, device, owner);
}

// One handle of the declaration, owned by `owner`; 0 when kernel memory is full.
uint32_t DeviceBuilder::CreateHandle(const HandleDecl& decl, uint32_t owner,
                                     const std::vector<uint32_t>& threads) {
    uint32_t value = 0;
    if (decl.type == "event") {
        value =
            k().createHandle(HandleClass::Event,
                             k().createEvent(decl.name, decl.manualReset, decl.signalled), owner);
    } else if (decl.type == "mutex") {
        value = k().createHandle(HandleClass::Mutex,
                                 k().createMutex(decl.name, decl.owned ? threads.front() : 0, 1),
                                 owner);
    } else if (decl.type == "semaphore") {
        value = k().createHandle(HandleClass::Semaphore,
                                 k().createSemaphore(decl.name, decl.count, decl.maximum), owner);
    } else if (decl.type == "mapping") {
        value = k().createHandle(HandleClass::FileMapping, createMapping(decl), owner);
    } else if (decl.type == "apiset") {
        char tag[5] = {};
        std::copy_n(decl.tag.begin(), 4, tag);
        value = k().createHandle(HandleClass::ApiSet, k().createApiSet(tag), owner);
    } else if (decl.type == "socket") {
        const uint32_t type = decl.protocol == "tcp" ? 1 : decl.protocol == "udp" ? 2 : 3;
        const uint32_t protocol = decl.protocol == "tcp"    ? 6
                                  : decl.protocol == "udp"  ? 17
                                  : decl.protocol == "icmp" ? 1
                                  : decl.protocol == "igmp" ? 2
                                                            : 0;
        value = k().createHandle(HandleClass::Socket,
                                 k().createSocket(m_d.deviceManager(), 2, type, protocol), owner);
    } else if (decl.type == "device") {
        const uint32_t open = openDevice(decl, owner);
        value = k().createHandle(HandleClass::DeviceFile, open, owner);
        k().write32((open | k().slotBase(m_d.deviceManager())) + kl::open_device::kKernelHandle,
                    value);
    } else if (decl.type == "file") {
        const uint32_t file = k().createFileObject(owner, decl.objectId, decl.path);
        value = k().createHandle(HandleClass::StoreFile, file, owner);
        if (value)
            m_d.openedFile({file | k().slotBase(owner), decl.path});
    } else if (decl.type == "process") {
        const uint32_t target = m_d.processByName(decl.target);
        value = k().addReference(k().processId(target), owner) ? 1 : 0;
    }
    return value;
}

void DeviceBuilder::buildHandles(const Started& started, size_t index) {
    const uint32_t owner = started.process;
    const auto threads = k().threadsOf(owner);
    for (size_t h = 0; h < started.decl->handles.size(); ++h) {
        const HandleDecl& decl = started.decl->handles[h];
        const std::string where =
            "processes[" + std::to_string(index) + "].handles[" + std::to_string(h) + "]";
        const bool needsManager = decl.type == "socket" || decl.type == "device";
        if (needsManager && !m_d.deviceManager())
            fail(where, "needs a process \"device.exe\"");
        for (uint32_t n = 0; n < decl.repeat; ++n) {
            const uint32_t value = CreateHandle(decl, owner, threads);
            if (!value)
                fail(where, "cannot be created (kernel memory is full)");
        }
    }
}

// Boots in passes over all processes instead of finishing one at a time. Modules come first
// because processes attach them and allocations stay below them. All processes then exist before
// the first thread start is resolved, and handles come last because they may refer to other
// processes, to threads and to the device manager.
void DeviceBuilder::build() {
    loadModules();
    const auto& processes = m_d.m_profile.processes;
    for (size_t i = 0; i < processes.size(); ++i)
        startProcess(processes[i], static_cast<int>(i));
    for (size_t i = 0; i < m_started.size(); ++i) {
        attachModules(m_started[i]);
        startThreads(m_started[i], i);
    }
    for (size_t i = 0; i < m_started.size(); ++i) {
        buildHeaps(m_started[i]);
        buildAllocations(m_started[i]);
        buildCriticalSections(m_started[i]);
    }
    for (size_t i = 0; i < m_started.size(); ++i)
        buildHandles(m_started[i], i);
    // The kernel process is the first one built, and it needs at least one declared thread, which
    // becomes the current thread.
    const uint32_t kernelProcess = m_started.front().process;
    k().setCurrent(kernelProcess, k().threadsOf(kernelProcess).front());
}

uint32_t DeviceBuilder::startProgram(const ProcessDecl& decl, int tableIndex) {
    const ProcessDecl& kept = m_programs.emplace_back(decl);
    const size_t index = m_started.size();
    const uint32_t process = startProcess(kept, tableIndex);
    const Started started = m_started.back();
    try {
        attachModules(started);
        startThreads(started, index);
        buildHeaps(started);
        buildAllocations(started);
        buildCriticalSections(started);
        buildHandles(started, index);
    } catch (const ProfileError&) {
        // A program that cannot be built whole does not run half built.
        k().removeProcess(process);
        throw;
    }
    return process;
}

// Compares folded paths, so letter case does not matter. The search begins at 1 to leave out the
// kernel, and the first declaration with that path is used.
uint32_t Device::startRomProgram(const std::u16string& devicePath) {
    const std::u16string wanted = protocol::FoldDeviceName(devicePath);
    const auto& processes = m_profile.processes;
    for (size_t i = 1; i < processes.size(); ++i)
        if (protocol::FoldDeviceName(processes[i].path) == wanted)
            return m_builder->startProgram(processes[i]);
    throw ProfileError(narrow(devicePath) + " is no program of the device's ROM");
}

uint32_t Device::OpenHandle(uint32_t process, const HandleDecl& decl) {
    return m_builder->OpenHandle(process, decl);
}

void Device::rebootProcesses() {
    m_unboundFiles.clear(); // their processes have ended
    const auto& processes = m_profile.processes;
    for (size_t i = 1; i < processes.size(); ++i) {
        const int entry = static_cast<int>(i);
        m_builder->startProgram(processes[i], m_kernel->processAt(entry) ? -1 : entry);
    }
}

void Device::openedFile(const OpenedFile& file) {
    if (!m_openFile) {
        m_unboundFiles.push_back(file);
        return;
    }
    if (const uint32_t identifier = m_openFile(file.path))
        m_kernel->write32(file.object + kl::file_object::kObjectId, identifier);
}

void Device::setFileStore(std::function<uint32_t(const std::u16string& path)> open) {
    std::lock_guard lock(m_kernel->mutex());
    m_openFile = std::move(open);
    if (!m_openFile)
        return;
    for (const OpenedFile& file : std::exchange(m_unboundFiles, {}))
        openedFile(file);
}

// The profile is copied, so the device does not depend on the caller's object, and the builder can
// point at declarations inside the copy.
Device::Device(const Profile& profile) : m_profile(profile) {}
// Defined here, where DeviceBuilder is a complete type. The header only declares that class, and
// the unique_ptr to it could not be destroyed there.
Device::~Device() = default;

// Creates the parts in order of dependence: memory on RAM, the kernel on memory and the clock, the
// builder on them all. If a step throws, the unique_ptr destroys the half-built device and the
// caller gets none.
std::unique_ptr<Device> Device::boot(const Profile& profile, const BootOptions& options) {
    // Uses new directly because the constructor is private and make_unique could not call it.
    std::unique_ptr<Device> device(new Device(profile));
    TimeSource* clock = options.clock;
    if (!clock) {
        // The device owns this clock. It is declared before the kernel in the class, so it is
        // destroyed after it.
        device->m_ownClock = std::make_unique<SteadyTimeSource>();
        clock = device->m_ownClock.get();
    }
    device->m_ram = std::make_unique<PhysicalMemory>(profile.physicalBase, profile.ramMb);
    device->m_memory = std::make_unique<AddressSpace>(*device->m_ram);
    KernelConfig config;
    config.osMajor = profile.osMajor;
    config.osMinor = profile.osMinor;
    config.uptimeAtBootMs = profile.uptimeMs;
    // A boot time that cannot be parsed gives a file time of 0 and does not stop the boot.
    config.bootFileTime = parseIsoTime(profile.bootTime).value_or(0);
    device->m_kernel = std::make_unique<Kernel>(*device->m_memory, config, *clock);
    device->m_builder = std::make_unique<DeviceBuilder>(*device, options);
    device->m_builder->build();
    // The kernel returns from calls into it just past its entry point.
    const uint32_t kernel = device->m_kernel->processAt(0);
    // Can be done only after build, since it reads the entry point from the kernel's process
    // record. An entry point of 0x80041000 would give a return address of 0x80041020.
    device->m_kernel->write32(kl::kKernelReturnAddress,
                              device->m_kernel->read32(kernel + kl::process::kEntryPoint) + 0x20);
    return device;
}

const std::vector<uint32_t>* Device::executedStack(uint32_t threadId) const {
    const auto found = m_executedStacks.find(threadId);
    return found == m_executedStacks.end() ? nullptr : &found->second;
}

// Reads the names from the kernel's process records in device memory, not from the profile, so the
// answer follows the processes that exist now. The record holds the address of the name, hence the
// two reads. With several processes of the same name, the first in the kernel's order is returned.
uint32_t Device::processByName(const std::u16string& name) const {
    const std::u16string wanted = protocol::FoldDeviceName(name);
    for (uint32_t process : m_kernel->processes())
        if (protocol::FoldDeviceName(
                m_kernel->readText(m_kernel->read32(process + kl::process::kName))) == wanted)
            return process;
    return 0;
}

} // namespace kinglet::emulator
