// A 100-frame call stack spread over 10 device images: ten addresses in each
// image, the libraries at the bases a device relocated them to, so none of
// them resolves at its preferred base.
#pragma once

#include "image_fixtures.h"

#include <string>
#include <vector>

namespace kinglet::symbols::bench {

struct StackFrame {
    const testing::FixtureImage* image;
    uint32_t base;    // where the device loaded the image
    uint32_t address; // absolute, at that base
};

struct HundredFrameStack {
    testing::ImageFixtures fixtures{"ARM"};
    std::string symbolPath{fixtures.folder().string()};
    int32_t validated = 0;
    std::vector<StackFrame> frames;

    HundredFrameStack() {
        const char* names[] = {"coredll.dll",  "commctrl.dll", "ole32.dll",    "ws2.dll",
                               "aygshell.dll", "gwes.exe",     "explorer.exe", "device.exe",
                               "filesys.exe",  "calc.exe"};
        uint32_t libraryBase = 0x01F00000;
        for (const char* name : names) {
            const testing::FixtureImage& image = fixtures.image(name);
            uint32_t base = image.preferredBase;
            if (std::string(name).ends_with(".dll")) {
                libraryBase -= 0x00100000;
                base = libraryBase;
            }
            for (std::size_t i = 0; i < 10; ++i) {
                const auto& function = image.functions[i % image.functions.size()];
                uint32_t offset = function.length * uint32_t(1 + i / image.functions.size()) / 4;
                frames.push_back({&image, base, base + function.rva + offset % function.length});
            }
        }
    }
};

} // namespace kinglet::symbols::bench
