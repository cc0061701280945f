// The rows of the System Information dialog that come from the device
// information record: processor, OS version, screen, locale and memory.
#pragma once

#include "kinglet/protocol/device_records.h"
#include "kinglet/tools/name_value_rows.h"

#include <cstdint>
#include <string_view>

namespace kinglet::tools {

// "Intel", "MIPS", ... "Alpha64" for architecture codes 0 to 7, else "Unknown".
std::string_view ArchitectureRowText(uint16_t architecture);
// The processor type's name ("StrongARM" for 2577), "Unknown" for a type not listed.
std::string_view ProcessorTypeName(uint32_t processorType);
// The smallest n with 2 to the power n not less than the colour count; 0 for
// one colour or none.
uint32_t ColourBits(uint32_t colourCount);

// Appends the record's rows in the dialog's order. The page file rows appear
// only when the device has a page file.
void AppendDeviceInfoRows(const protocol::DeviceInfoView& info, NameValueRows& rows);

} // namespace kinglet::tools
