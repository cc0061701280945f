/*
 * Copies a module record received from the device into a DeviceModule, taking the time and size
 * from the record's file info and converting the name to UTF-8.
 */
#include "kinglet/symbols/device_module.h"

namespace kinglet::symbols {

DeviceModule deviceModuleFrom(const protocol::ModuleInfoView& record) {
    auto file = protocol::FileInfoOf(record);
    DeviceModule module;
    module.base = record.BaseAddress();
    module.size = record.ImageSize();
    module.lastWriteTime = file.LastWriteTime();
    module.fileSizeHigh = file.SizeHigh();
    module.fileSizeLow = file.SizeLow();
    module.fileName = record.FileName().ToUtf8();
    return module;
}

} // namespace kinglet::symbols
