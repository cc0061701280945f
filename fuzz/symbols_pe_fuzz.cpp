// The desktop's PE image facts for symbol loading (an image file the user's
// symbol path leads to): the COFF reader's image opened, then its size,
// debug-directory reference and exports read.
#include "pe_image.h"
#include "scratch_file.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static kinglet::fuzz::ScratchFile file("image.dll");
    file.Write(data, size);
    auto image = kinglet::symbols::PeImage::open(file.path().string());
    if (!image) {
        llvm::consumeError(image.takeError());
        return 0;
    }
    (void)image->sizeOfImage();
    (void)image->isX86();
    (void)image->hasDwarf();
    (void)image->pdbReference();
    (void)image->exports();
    return 0;
}
