// The threads of the shipped profiles, booted with their code run on Unicorn:
// each stops inside the images' functions (as their program databases place
// them), and each outer frame of the chain it ran is a call instruction of
// the device's memory that goes to the inner function (Thumb: a BL to its
// start or a BLX through a register; x86: a CALL to its start or through
// memory or a register).
#include "kinglet/emulator/arm_code/thread_code.h"
#include "kinglet/emulator/kernel/kernel_layout.h"
#include "kinglet/emulator/memory/slots.h"
#include "kinglet/protocol/text.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <optional>

namespace kinglet::emulator {
namespace {

namespace kl = kernel_layout;

struct Function {
    std::string image;
    std::string name;
    uint32_t start = 0; // absolute, as the thread's process sees it
    uint32_t length = 0;
};

// The target of a Thumb BL at the address; 0 for a BLX through a register;
// nullopt when no call stands there.
std::optional<uint32_t> ThumbCallTarget(const AddressSpace& memory, uint32_t site) {
    uint16_t h[2] = {};
    if (!memory.readRaw(site, h, sizeof h))
        return std::nullopt;
    if ((h[0] & 0xFF87u) == 0x4780u)
        return 0;
    if ((h[0] & 0xF800u) != 0xF000u || (h[1] & 0xD000u) != 0xD000u)
        return std::nullopt;
    const uint32_t s = (h[0] >> 10) & 1u, j1 = (h[1] >> 13) & 1u, j2 = (h[1] >> 11) & 1u;
    const uint32_t i1 = ~(j1 ^ s) & 1u, i2 = ~(j2 ^ s) & 1u;
    uint32_t offset =
        (s << 24) | (i1 << 23) | (i2 << 22) | ((h[0] & 0x3FFu) << 12) | ((h[1] & 0x7FFu) << 1);
    if (s)
        offset |= 0xFE000000u;
    return site + 4 + offset;
}

std::optional<uint32_t> X86CallTarget(const AddressSpace& memory, uint32_t site) {
    uint8_t bytes[5] = {};
    if (!memory.readRaw(site, bytes, sizeof bytes))
        return std::nullopt;
    if (bytes[0] == 0xE8) {
        int32_t offset = 0;
        std::memcpy(&offset, bytes + 1, 4);
        return site + 5 + static_cast<uint32_t>(offset);
    }
    if (bytes[0] == 0xFF && ((bytes[1] >> 3) & 7) == 2)
        return 0;
    return std::nullopt;
}

class ThreadCodeTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        profile = loadProfile(std::filesystem::path(KINGLET_PROFILES_SOURCE) / GetParam());
        BootOptions options{KINGLET_IMAGES_DIR, nullptr, UnicornThreadCodeRunner()};
        device = Device::boot(profile, options);
        std::ifstream in(ImageFolder(KINGLET_IMAGES_DIR, profile) / "images.json");
        manifest = nlohmann::json::parse(in);
    }

    // The functions of an image loaded at base.
    void AddImage(std::vector<Function>& into, const std::string& name, uint32_t base) {
        for (const auto& image : manifest["images"]) {
            if (image["name"] != name)
                continue;
            for (const auto& f : image["functions"]) {
                into.push_back({name, f["name"], base + f["rva"].get<uint32_t>(),
                                f["length"].get<uint32_t>()});
            }
        }
    }

    // Every function a process's threads can run, at the addresses its frames use.
    std::vector<Function> FunctionsOf(uint32_t process, const ProcessDecl& decl) {
        Kernel& kernel = device->kernel();
        std::vector<Function> functions;
        const uint32_t slot = kernel.slotBase(process);
        AddImage(functions, decl.image,
                 resolveSlotAlias(kernel.read32(process + kl::process::kImageBase), slot));
        AddImage(functions, profile.processes.front().image,
                 kernel.read32(kernel.processAt(0) + kl::process::kImageBase));
        const auto& layout = kernel.moduleLayout();
        for (uint32_t module : kernel.modules())
            AddImage(functions,
                     protocol::Utf16ToUtf8(kernel.readText(kernel.read32(module + layout.name))),
                     resolveSlotAlias(kernel.read32(module + layout.base), slot));
        return functions;
    }

    static const Function* Holding(const std::vector<Function>& functions, uint32_t address) {
        for (const auto& f : functions)
            if (address >= f.start && address < f.start + f.length)
                return &f;
        return nullptr;
    }

    Profile profile;
    std::unique_ptr<Device> device;
    nlohmann::json manifest;
};

TEST_P(ThreadCodeTest, EveryThreadStopsInAChainOfCallsTheImagesMake) {
    Kernel& kernel = device->kernel();
    size_t threads = 0;
    for (const auto& decl : profile.processes) {
        const uint32_t process = device->processByName(decl.name);
        ASSERT_NE(process, 0u);
        const auto functions = FunctionsOf(process, decl);
        for (uint32_t thread : kernel.threadsOf(process)) {
            ++threads;
            const auto* frames = device->executedStack(kernel.threadId(thread));
            if (frames == nullptr) {
                ADD_FAILURE() << protocol::Utf16ToUtf8(decl.name) << " ran no code";
                continue;
            }
            std::string chain;
            for (uint32_t frame : *frames) {
                const Function* f = Holding(functions, frame);
                char text[64];
                std::snprintf(text, sizeof text, " %08X %s", frame, f ? f->name.c_str() : "?");
                chain += text;
            }
            SCOPED_TRACE(protocol::Utf16ToUtf8(decl.name) + ":" + chain);
            EXPECT_GE(frames->size(), 3u);
            const Function* inner = Holding(functions, frames->front());
            ASSERT_NE(inner, nullptr);
            for (size_t i = 1; i < frames->size(); ++i) {
                const uint32_t site = (*frames)[i];
                const Function* outer = Holding(functions, site);
                ASSERT_NE(outer, nullptr) << "frame " << i;
                const auto target = profile.processor == "x86"
                                        ? X86CallTarget(device->memory(), site)
                                        : ThumbCallTarget(device->memory(), site);
                ASSERT_TRUE(target.has_value()) << "frame " << i << " is no call";
                if (*target != 0) {
                    EXPECT_EQ(*target, inner->start) << outer->name << " calls no " << inner->name;
                }
                inner = outer;
            }
        }
    }
    EXPECT_GT(threads, 20u);
}

INSTANTIATE_TEST_SUITE_P(ShippedProfiles, ThreadCodeTest,
                         ::testing::Values("quillon-arm-5", "generic-arm-4", "generic-x86-5"),
                         [](const auto& p) {
                             std::string name = p.param;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

} // namespace
} // namespace kinglet::emulator
