// The shipped device profiles, booted: every thread's start address, asked
// the way a call stack frame is (the device's module record, then the
// image registered at the device's base), resolves to the function the
// profile starts it in, with a line of the image sources.

#include "image_fixtures.h"
#include "kinglet/emulator/kernel/kernel_layout.h"
#include "kinglet/emulator/profiles/device.h"
#include "kinglet/protocol/text.h"
#include "kinglet/symbols/call_stack_frames.h"

#include <gtest/gtest.h>
#include <set>

namespace kinglet::symbols {
namespace {

namespace kl = emulator::kernel_layout;
using testing::ImageFixtures;

// What the device would answer for module information: libraries from the
// kernel's module list, executables at their process's image base.
class DeviceModules {
public:
    DeviceModules(emulator::Kernel& kernel, const ImageFixtures& fixtures) : m_kernel(kernel) {
        const auto& layout = kernel.moduleLayout();
        for (uint32_t module : kernel.modules()) {
            DeviceModule record;
            record.fileName =
                protocol::Utf16ToUtf8(kernel.readText(kernel.read32(module + layout.name)));
            record.base = kernel.read32(module + layout.base);
            record.size = kernel.read32(module + layout.virtualSize);
            m_libraries.push_back(record);
        }
        m_fixtures = &fixtures;
    }

    DeviceModule executable(uint32_t process, const std::string& image) const {
        DeviceModule record;
        record.base = absolute(process, m_kernel.read32(process + kl::process::kImageBase));
        record.size = m_fixtures->image(image).sizeOfImage;
        record.fileName = image;
        return record;
    }

    uint32_t absolute(uint32_t process, uint32_t address) const {
        return address < 0x02000000 ? m_kernel.slotBase(process) + address : address;
    }

    // A thread's start as a frame address: libraries are shared at their
    // normal-form base, an executable's code lies in its process's slot.
    uint32_t frameAddress(uint32_t process, uint32_t start) const {
        for (const auto& record : m_libraries) {
            if (start >= record.base && start - record.base < record.size)
                return start;
        }
        return absolute(process, start);
    }

    bool find(uint32_t address, const DeviceModule& exe, DeviceModule& out) const {
        for (const auto& record : m_libraries) {
            if (address >= record.base && address - record.base < record.size) {
                out = record;
                return true;
            }
        }
        if (address >= exe.base && address - exe.base < exe.size) {
            out = exe;
            return true;
        }
        return false;
    }

private:
    emulator::Kernel& m_kernel;
    const ImageFixtures* m_fixtures = nullptr;
    std::vector<DeviceModule> m_libraries;
};

// The function a thread declaration names: "entry" is the image's entry point.
std::string declaredFunction(const std::string& start) {
    if (start == "entry")
        return "WinMainCRTStartup";
    auto bang = start.find('!');
    return bang == std::string::npos ? std::string() : start.substr(bang + 1);
}

class BootedDeviceTest : public ::testing::TestWithParam<const char*> {};

TEST_P(BootedDeviceTest, EveryThreadStartResolvesToItsFunctionAndALine) {
    auto profile =
        emulator::loadProfile(std::filesystem::path(KINGLET_PROFILES_SOURCE) / GetParam());
    ImageFixtures fixtures(profile.processor);
    auto device = emulator::Device::boot(profile, {KINGLET_IMAGES_DIR, nullptr});
    emulator::Kernel& kernel = device->kernel();
    DeviceModules modules(kernel, fixtures);

    std::string symbolPath = fixtures.folder().string();
    int32_t validated = 0; // the device's file facts are the agent's to report
    SymbolEngine engine(symbolPath, validated);
    ASSERT_TRUE(engine.initialise(this));

    int resolvedThreads = 0;
    for (const auto& declared : profile.processes) {
        uint32_t process = device->processByName(declared.name);
        ASSERT_NE(process, 0u);
        std::string image = declared.image.empty()
                                ? std::string(declared.name.begin(), declared.name.end())
                                : declared.image;
        DeviceModule exe = modules.executable(process, image);
        std::set<std::string> expected, resolved;
        for (const auto& thread : declared.threads) {
            if (auto name = declaredFunction(thread.start); !name.empty())
                expected.insert(name);
        }
        DeviceModuleQuery query = [&](uint32_t address, DeviceModule& out) {
            return modules.find(address, exe, out);
        };
        for (uint32_t thread : kernel.threadsOf(process)) {
            CallStackEntry entry;
            entry.ownerProcess = kernel.processId(process);
            entry.frame.currentProcess = entry.ownerProcess;
            entry.frame.returnAddress =
                modules.frameAddress(process, kernel.read32(thread + kl::thread::kStartAddress));
            resolveCallStackFrame(engine, query, entry);
            SCOPED_TRACE(std::string(declared.name.begin(), declared.name.end()) + ": " +
                         entry.symbols.function);
            const std::u16string row = callStackRowText(entry);
            EXPECT_EQ(entry.symbols.hasLine, 1u) << protocol::Utf16ToUtf8(row);
            EXPECT_NE(entry.symbols.sourceFile.find("emulator/images/src/"), std::string::npos);
            resolved.insert(entry.symbols.function);
            ++resolvedThreads;
        }
        EXPECT_EQ(resolved, expected) << std::string(declared.name.begin(), declared.name.end());
    }
    EXPECT_GT(resolvedThreads, 20);
}

INSTANTIATE_TEST_SUITE_P(Profiles, BootedDeviceTest,
                         ::testing::Values("quillon-arm-5", "generic-x86-5"));

} // namespace
} // namespace kinglet::symbols
