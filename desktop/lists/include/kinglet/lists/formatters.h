#pragma once

#include <kinglet/lists/column_desc.h>

// The formatters and comparators of the list columns. A formatter turns one
// field of a record into the cell text; a comparator orders two rows by it.
// None of them allocates; all read only the record they are given.
namespace kinglet::lists {

#define KINGLET_FORMATTER(name)                                                                    \
    void name(FormatBuffer& out, const FieldRef& field, const FormatContext& context)
KINGLET_FORMATTER(FormatDecimal);
KINGLET_FORMATTER(FormatHex);
KINGLET_FORMATTER(FormatHex8);
KINGLET_FORMATTER(FormatByte);
KINGLET_FORMATTER(FormatWord);
KINGLET_FORMATTER(FormatText);
KINGLET_FORMATTER(FormatPercent);
KINGLET_FORMATTER(FormatMilliseconds);
KINGLET_FORMATTER(FormatTotalTime);
KINGLET_FORMATTER(FormatLocalTime);
KINGLET_FORMATTER(FormatAddressRange);
KINGLET_FORMATTER(FormatVersion);
KINGLET_FORMATTER(FormatYesIfByteSet);
KINGLET_FORMATTER(FormatYesIfSet);
KINGLET_FORMATTER(FormatFileType);
KINGLET_FORMATTER(FormatPageable);
KINGLET_FORMATTER(FormatPriority);
KINGLET_FORMATTER(FormatThreadState);
KINGLET_FORMATTER(FormatThreadMode);
KINGLET_FORMATTER(FormatCommandLine);
KINGLET_FORMATTER(FormatHandleType);
KINGLET_FORMATTER(FormatObjectName);
KINGLET_FORMATTER(FormatHandleDescription);
KINGLET_FORMATTER(FormatHeapFlags);
KINGLET_FORMATTER(FormatRect);
KINGLET_FORMATTER(FormatWindowStyle);
KINGLET_FORMATTER(FormatWindowExStyle);
KINGLET_FORMATTER(FormatWindowStatus);
KINGLET_FORMATTER(FormatIndentedHandle);
KINGLET_FORMATTER(FormatRegionBase);
KINGLET_FORMATTER(FormatRegionType);
KINGLET_FORMATTER(FormatRegionSize);
KINGLET_FORMATTER(FormatRegionPfns);
KINGLET_FORMATTER(FormatRegionBlocks);
KINGLET_FORMATTER(FormatProtection);
KINGLET_FORMATTER(FormatRegionDescription);
#undef KINGLET_FORMATTER

#define KINGLET_COMPARATOR(name) int name(const FieldRef& a, const FieldRef& b)
KINGLET_COMPARATOR(CompareUnsigned32);
KINGLET_COMPARATOR(CompareUnsigned32Reversed);
KINGLET_COMPARATOR(CompareUnsigned8Reversed);
KINGLET_COMPARATOR(CompareUnsigned16);
KINGLET_COMPARATOR(CompareUnsigned8);
KINGLET_COMPARATOR(CompareUnsigned64);
KINGLET_COMPARATOR(CompareText);
KINGLET_COMPARATOR(CompareTotalTime);
KINGLET_COMPARATOR(CompareCommandLine);
KINGLET_COMPARATOR(CompareObjectName);
KINGLET_COMPARATOR(CompareNone);
#undef KINGLET_COMPARATOR

// The ROM value of the file type byte on a device of this OS version.
inline uint32_t RomFileType(uint16_t osMajor) {
    return osMajor < 5 ? 3 : 7;
}

} // namespace kinglet::lists
