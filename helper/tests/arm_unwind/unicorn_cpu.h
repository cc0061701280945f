// A real ARM processor (Unicorn) for the unwinder's tests: code and a stack
// in its memory, its registers as an ArmContext, and its memory as the
// unwinder's reader.
#pragma once

#include <arm_unwind/arm_context.h>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <unicorn/unicorn.h>
#include <vector>

namespace kinglet::helper::arm_unwind::testing {

inline constexpr uint32_t kCodeBase = 0x10000;
inline constexpr uint32_t kStackBase = 0x80000;
inline constexpr uint32_t kStackTop = 0x90000;

class UnicornCpu : public MemoryReader {
public:
    UnicornCpu() {
        Check(uc_open(UC_ARCH_ARM, UC_MODE_ARM, &m_uc));
        Check(uc_mem_map(m_uc, kCodeBase, 0x10000, UC_PROT_ALL));
        Check(uc_mem_map(m_uc, kStackBase, kStackTop - kStackBase, UC_PROT_ALL));
    }
    ~UnicornCpu() override { uc_close(m_uc); }
    UnicornCpu(const UnicornCpu&) = delete;
    UnicornCpu& operator=(const UnicornCpu&) = delete;

    void Write(uint32_t address, const std::vector<uint32_t>& words) {
        Check(uc_mem_write(m_uc, address, words.data(), words.size() * 4));
    }

    // The mode bits go first: a mode change swaps the banked Sp and Lr.
    void SetContext(const ArmContext& context) {
        uint32_t psr = context.psr | 0x10u; // user mode
        Check(uc_reg_write(m_uc, UC_ARM_REG_CPSR, &psr));
        for (int reg = 0; reg < 16; ++reg) {
            uint32_t value = context.r[reg];
            Check(uc_reg_write(m_uc, RegisterId(reg), &value));
        }
    }

    ArmContext Context() const {
        ArmContext context;
        for (int reg = 0; reg < 16; ++reg) {
            Check(uc_reg_read(m_uc, RegisterId(reg), &context.r[reg]));
        }
        Check(uc_reg_read(m_uc, UC_ARM_REG_CPSR, &context.psr));
        return context;
    }

    // Runs from begin until the Pc reaches until, calling onInstruction before
    // each instruction with the registers as they are then.
    void Run(uint32_t begin, uint32_t until,
             std::function<void(const ArmContext&)> onInstruction = {}) {
        m_onInstruction = std::move(onInstruction);
        uc_hook hook = 0;
        if (m_onInstruction) {
            Check(uc_hook_add(m_uc, &hook, UC_HOOK_CODE, reinterpret_cast<void*>(&OnCode), this, 1,
                              0));
        }
        const uc_err result = uc_emu_start(m_uc, begin, until, 0, 10000);
        if (hook != 0) {
            uc_hook_del(m_uc, hook);
        }
        Check(result);
    }

    std::optional<uint32_t> ReadWord(uint32_t address) override {
        uint32_t value = 0;
        if (uc_mem_read(m_uc, address, &value, 4) != UC_ERR_OK) {
            return std::nullopt;
        }
        return value;
    }

private:
    static int RegisterId(int reg) {
        switch (reg) {
        case 13:
            return UC_ARM_REG_SP;
        case 14:
            return UC_ARM_REG_LR;
        case 15:
            return UC_ARM_REG_PC;
        default:
            return UC_ARM_REG_R0 + reg;
        }
    }
    static void Check(uc_err error) {
        if (error != UC_ERR_OK) {
            throw std::runtime_error(uc_strerror(error));
        }
    }
    static void OnCode(uc_engine*, uint64_t, uint32_t, void* self) {
        auto* cpu = static_cast<UnicornCpu*>(self);
        cpu->m_onInstruction(cpu->Context());
    }

    uc_engine* m_uc = nullptr;
    std::function<void(const ArmContext&)> m_onInstruction;
};

} // namespace kinglet::helper::arm_unwind::testing
