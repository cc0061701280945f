#include "kinglet/symbols/device_module.h"

#include "kinglet/symbols/text_encoding.h"

namespace kinglet::symbols {

DeviceModule deviceModuleFrom(const protocol::ModuleInfoView& record) {
    auto file = protocol::FileInfoOf(record);
    DeviceModule module;
    module.base = record.BaseAddress();
    module.size = record.ImageSize();
    module.lastWriteTime = file.LastWriteTime();
    module.fileSizeHigh = file.SizeHigh();
    module.fileSizeLow = file.SizeLow();
    module.fileName = toWide(record.FileName().ToUtf8());
    return module;
}

} // namespace kinglet::symbols
