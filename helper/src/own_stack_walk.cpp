#include "own_stack_walk.h"

#include "arm_unwind/frame_record_unwinder.h"
#include "arm_unwind/function_entry.h"
#include "arm_unwind/virtual_unwinder.h"
#include "helper_state.h"
#include "kernel_access.h"
#include "kernel_offsets.h"

#include <ceapi/ceapi.h>
#include <optional>
#include <vector>

namespace kinglet::helper {
namespace {

using arm_unwind::ArmContext;
constexpr uint32_t kSlotZeroEnd = 0x02000000;
using arm_unwind::FunctionEntry;
using arm_unwind::FunctionTableEntry;

// Module objects of OS 4 name their image's exception directory.
constexpr uint32_t kModuleExceptionDirectory = 164;
constexpr uint32_t kModuleExceptionDirectorySize = 168;
// The image headers: the new-header offset, and the exception directory's
// place in a 32-bit optional header's data directories.
constexpr uint32_t kNewHeaderOffset = 0x3C;
constexpr uint32_t kPeSignature = 0x00004550;
constexpr uint32_t kExceptionDirectoryOffset = 24 + 96 + 3 * 8;
constexpr uint32_t kMaxTableEntries = 0x10000;

std::optional<uint32_t> CopyWord(uint32_t address) {
    uint32_t value = 0;
    if (!CeCopyFromDevice(&value, address, sizeof value)) {
        return std::nullopt;
    }
    return value;
}

// The module of the kernel's module list that holds the address, if any.
uint32_t ModuleHolding(uint32_t address) {
    const auto& module = State().Module();
    const uint32_t normal = ModuleNormalForm(address);
    auto current = CopyWord(layout::kModuleListHead);
    for (int guard = 0; current && *current != 0 && guard < 4096; ++guard) {
        const uint32_t base = ModuleNormalForm(CopyWord(*current + module.base).value_or(0));
        const uint32_t size = CopyWord(*current + module.virtualSize).value_or(0);
        if (normal >= base && normal - base < size) {
            return *current;
        }
        current = CopyWord(*current + module.next);
    }
    return 0;
}

// Device memory for the walk: addresses below 0x02000000 are those of the
// frame's process; a read that faults inside a listed module loads that module
// into the calling process for the one copy and tries again.
class WalkMemory : public arm_unwind::MemoryReader {
public:
    void SetProcessBase(uint32_t memoryBase) { m_memoryBase = memoryBase; }
    uint32_t Absolute(uint32_t address) const { return SlotAbsolute(address, m_memoryBase); }

    std::optional<uint32_t> ReadWord(uint32_t address) override {
        const uint32_t absolute = Absolute(address);
        if (auto value = CopyWord(absolute)) {
            return value;
        }
        const uint32_t module = ModuleHolding(absolute);
        if (module == 0) {
            return std::nullopt;
        }
        const std::u16string name =
            ReadText(CopyWord(module + State().Module().name).value_or(0), 260);
        const ceapi::Handle loaded = name.empty() ? 0 : LoadLibraryW(name.c_str());
        if (loaded == 0) {
            return std::nullopt;
        }
        auto value = CopyWord(absolute);
        FreeLibrary(loaded);
        return value;
    }

private:
    uint32_t m_memoryBase = 0;
};

struct TableLocation {
    uint32_t address = 0;
    uint32_t size = 0;
};

TableLocation ImageExceptionDirectory(WalkMemory& memory, uint32_t imageBase) {
    const auto header = memory.ReadWord(imageBase + kNewHeaderOffset);
    if (!header || memory.ReadWord(imageBase + *header) != kPeSignature) {
        return {};
    }
    const uint32_t directory = imageBase + *header + kExceptionDirectoryOffset;
    const uint32_t rva = memory.ReadWord(directory).value_or(0);
    const uint32_t size = memory.ReadWord(directory + 4).value_or(0);
    return rva == 0 ? TableLocation{} : TableLocation{imageBase + rva, size};
}

std::optional<FunctionEntry> LookUpInTable(WalkMemory& memory, TableLocation table, uint32_t pc) {
    const uint32_t count = std::min(table.size / arm_unwind::kFunctionEntrySize, kMaxTableEntries);
    if (table.address == 0 || count == 0) {
        return std::nullopt;
    }
    std::vector<FunctionTableEntry> entries(count);
    if (!CeCopyFromDevice(entries.data(), memory.Absolute(table.address),
                          count * arm_unwind::kFunctionEntrySize)) {
        return std::nullopt;
    }
    const auto index = arm_unwind::FindFunctionEntry(entries, pc);
    if (!index) {
        return std::nullopt;
    }
    return arm_unwind::DecodeFunctionEntry(entries[*index], memory);
}

bool InRange(uint32_t address, uint32_t base, uint32_t size) {
    return address >= base && address - base < size;
}

struct ProcessImage {
    uint32_t base = 0; // slot-relative when the image is linked there
    uint32_t size = 0;
};

ProcessImage ImageOf(uint32_t process) {
    return {CopyWord(process + layout::process::kImageBase).value_or(0),
            CopyWord(process + layout::process::kVirtualSize).value_or(0)};
}

uint32_t MemoryBaseOf(uint32_t process) {
    return process == 0 ? 0 : CopyWord(process + layout::process::kMemoryBase).value_or(0);
}

// The function entry for a Pc in module normal form: the kernel's image, the
// process's image, then the module that holds it.
std::optional<FunctionEntry> LookUpFunction(WalkMemory& memory, uint32_t process, uint32_t pc) {
    const HelperState& state = State();
    if (state.hooksValid && InRange(pc, state.hooks.kernelImageBase, state.hooks.kernelImageSize)) {
        if (auto entry = LookUpInTable(
                memory, ImageExceptionDirectory(memory, state.hooks.kernelImageBase), pc)) {
            return entry;
        }
    }
    const ProcessImage image = ImageOf(process);
    if (InRange(pc, image.base, image.size)) {
        if (auto entry = LookUpInTable(memory, ImageExceptionDirectory(memory, image.base), pc)) {
            return entry;
        }
    }
    if (const uint32_t module = ModuleHolding(pc)) {
        const TableLocation table{CopyWord(module + kModuleExceptionDirectory).value_or(0),
                                  CopyWord(module + kModuleExceptionDirectorySize).value_or(0)};
        return LookUpInTable(memory, table, pc);
    }
    return std::nullopt;
}

struct StackBounds {
    uint32_t lowest = 0;
    uint32_t highest = 0;
    bool Holds(uint32_t sp) const { return sp >= lowest && sp <= highest; }
    bool Inside(uint32_t sp) const { return sp > lowest && sp < highest; }
};

StackBounds BoundsOf(uint32_t thread, bool secure) {
    namespace t = layout::thread;
    if (secure) {
        const uint32_t storage = CopyWord(thread + t::kTlsSecure).value_or(0);
        return {storage + kStorageBlockSize - kSecureStackSize, storage};
    }
    return {CopyWord(thread + t::kStackBase).value_or(0),
            CopyWord(thread + t::kTlsNonSecure).value_or(0)};
}

bool OnSecureStack(uint32_t thread) {
    namespace t = layout::thread;
    const uint32_t current = CopyWord(thread + t::kTls).value_or(0);
    return current != 0 && current == CopyWord(thread + t::kTlsSecure).value_or(0) &&
           current != CopyWord(thread + t::kTlsNonSecure).value_or(0);
}

bool IsKernelReturn(uint32_t pc) {
    if (pc == kKernelTrapReturn || pc == kKernelTrapReturnAlternate) {
        return true;
    }
    const uint32_t returns[] = {CopyWord(kKernelReturnAddressField).value_or(0),
                                State().hooksValid ? State().hooks.kernelReturnAddress : 0};
    for (const uint32_t address : returns) {
        if (address != 0 && (pc == address || pc + 4 == address)) {
            return true;
        }
    }
    return false;
}

struct CallRecord {
    uint32_t address = 0;
    uint32_t next = 0;
    uint32_t returnAddress = 0;
    uint32_t previousProcess = 0;
    uint32_t savedSp = 0;
};

CallRecord ReadRecord(uint32_t address) {
    namespace r = call_stack_record;
    return {address, CopyWord(address + r::kNext).value_or(0),
            CopyWord(address + r::kReturnAddress).value_or(0),
            CopyWord(address + r::kPreviousProcess).value_or(0),
            CopyWord(address + r::kSavedSp).value_or(0)};
}

class StackWalk {
public:
    explicit StackWalk(const StackWalkRequest& request)
        : m_request(request), m_context(request.start) {
        m_owner = CopyWord(request.thread + layout::thread::kOwner).value_or(0);
        m_record = CopyWord(request.thread + call_stack_record::kThreadTop).value_or(0);
        m_process = StartingProcess();
        m_secure = OnSecureStack(request.thread);
        m_bounds = BoundsOf(request.thread, m_secure);
        m_result.skip = request.skip;
        m_limit = request.maxFrames + request.skip;
    }

    StackWalkResult Run() {
        while (m_result.framesTaken < m_limit) {
            if (!Step()) {
                return m_result;
            }
        }
        if (m_request.flags & ceapi::kStackFailIfTooSmall) {
            m_result.error = ceapi::error::kInsufficientBuffer;
        }
        return m_result;
    }

private:
    // The owner, unless the thread has called into another process and stopped
    // in code of that process's slot: the innermost frames are that process's.
    uint32_t StartingProcess() const {
        const uint32_t slotBase = m_context.r[arm_unwind::kPc] & 0xFE000000u;
        if (m_record == 0 || slotBase < 0x04000000u || slotBase >= 0x80000000u ||
            slotBase == MemoryBaseOf(m_owner)) {
            return m_owner;
        }
        const uint32_t table = CopyWord(layout::kProcessTable).value_or(0);
        for (uint32_t i = 0; table != 0 && i < layout::kProcessTableEntries; ++i) {
            const uint32_t process = table + i * State().processObjectSize;
            if (CopyWord(process + layout::process::kId).value_or(0) != 0 &&
                MemoryBaseOf(process) == slotBase) {
                return process;
            }
        }
        return m_owner;
    }

    // One frame; false when the walk ends here.
    bool Step() {
        m_memory.SetProcessBase(MemoryBaseOf(m_process));
        const uint32_t pc = ModuleNormalForm(m_context.Pc());
        const auto function = LookUpFunction(m_memory, m_process, pc);
        // Thumb code has no table entries: its frame records chain the calls.
        const bool thumb = (m_context.psr & arm_unwind::kThumbState) != 0;
        if (!function && !thumb && m_result.framesTaken > 0) {
            return false;
        }
        ArmContext* stored = StoreFrame(PcAsStored(pc));
        const uint32_t previousSp = m_context.Sp();
        if (function) {
            m_context.Pc() = pc;
            const auto unwound = arm_unwind::VirtualUnwind(*function, m_context, m_memory);
            if (!unwound.unwound || unwound.returnAddress == pc) {
                return Fail(ceapi::error::kNoAccess);
            }
        } else if (thumb) {
            const auto unwound = arm_unwind::UnwindFrameRecord(m_context, m_memory);
            if (unwound != arm_unwind::RecordUnwind::kUnwound) {
                if (stored != nullptr) {
                    StoreParameters(stored);
                }
                return unwound == arm_unwind::RecordUnwind::kOutermost
                           ? false
                           : Fail(ceapi::error::kNoAccess);
            }
        } else {
            m_context.Pc() = m_context.Lr() - 4;
        }
        if (stored != nullptr) {
            StoreParameters(stored);
        }
        if (!m_bounds.Holds(m_context.Sp()) || (m_context.Sp() & 3u) != 0) {
            return Fail(ceapi::error::kInvalidParameter);
        }
        if (!CrossBoundary(previousSp)) {
            return false;
        }
        return m_bounds.Inside(m_context.Sp());
    }

    // Code seen through slot 0 (the process's image and the libraries
    // relocated into its slot) is stored at its place in the process's slot.
    uint32_t PcAsStored(uint32_t pc) const {
        return pc < kSlotZeroEnd ? SlotAbsolute(pc, MemoryBaseOf(m_process)) : pc;
    }

    // Stores the frame when it counts; returns where its parameters go.
    ArmContext* StoreFrame(uint32_t pc) {
        const uint32_t index = m_result.framesTaken++;
        if ((m_request.flags & ceapi::kStackInProcessOnly) && m_process != m_owner) {
            ++m_result.skip;
            ++m_limit;
            return nullptr;
        }
        if (index < m_result.skip) {
            return nullptr;
        }
        const uint32_t slot = index - m_result.skip;
        if (m_request.flags & ceapi::kStackExtended) {
            auto& frame = static_cast<ceapi::ExtendedCallFrame*>(m_request.frames)[slot];
            frame = {pc, m_context.Sp(), ProcessId(m_process), {}};
            m_lastExtended = &frame;
        } else {
            static_cast<ceapi::CallFrame*>(m_request.frames)[slot] = {pc};
            m_lastExtended = nullptr;
        }
        return &m_context;
    }

    void StoreParameters(const ArmContext* context) {
        if (m_lastExtended != nullptr) {
            for (int i = 0; i < 4; ++i) {
                m_lastExtended->parameters[i] = context->r[i];
            }
        }
    }

    static uint32_t ProcessId(uint32_t process) {
        return process == 0 ? 0 : CopyWord(process + layout::process::kId).value_or(0);
    }

    // Follows a return into the kernel through the newest call-stack record,
    // or pops a record that the frame just left; false ends the walk.
    bool CrossBoundary(uint32_t previousSp) {
        if (!IsKernelReturn(m_context.Pc())) {
            PopRecordLeftBehind(previousSp);
            return true;
        }
        if (m_record == 0) {
            return Fail(ceapi::error::kInvalidParameter);
        }
        const CallRecord record = ReadRecord(m_record);
        if (record.savedSp != 0) {
            SwitchStacks(record.savedSp);
        }
        m_context.Lr() = record.returnAddress;
        m_context.Pc() = record.returnAddress - 4;
        m_process = record.previousProcess;
        m_record = record.next;
        return true;
    }

    void SwitchStacks(uint32_t savedSp) {
        if (m_secure) {
            m_context.Sp() = savedSp;
        } else {
            for (unsigned reg = 4; reg <= 11; ++reg) {
                m_context.r[reg] = CopyWord(savedSp + 4 * (reg - 4)).value_or(0);
            }
            m_context.Sp() = savedSp + 32;
        }
        m_secure = !m_secure;
        m_bounds = BoundsOf(m_request.thread, m_secure);
    }

    void PopRecordLeftBehind(uint32_t previousSp) {
        if (m_record == 0) {
            return;
        }
        const CallRecord record = ReadRecord(m_record);
        if (record.returnAddress == 0 && record.address >= previousSp &&
            record.address < m_context.Sp()) {
            m_process = record.previousProcess;
            m_record = record.next;
        }
    }

    bool Fail(uint32_t error) {
        m_result.error = error;
        return false;
    }

    const StackWalkRequest& m_request;
    ArmContext m_context;
    WalkMemory m_memory;
    StackWalkResult m_result;
    uint32_t m_limit = 0;
    uint32_t m_owner = 0;
    uint32_t m_process = 0;
    uint32_t m_record = 0;
    bool m_secure = false;
    StackBounds m_bounds;
    ceapi::ExtendedCallFrame* m_lastExtended = nullptr;
};

} // namespace

StackWalkResult WalkStack(const StackWalkRequest& request) {
    KernelScope scope(true);
    return StackWalk(request).Run();
}

} // namespace kinglet::helper
