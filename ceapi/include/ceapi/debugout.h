// Kernel debug output: lines that go to the device's debug log.
// Implemented by: emulator/services.
#pragma once

#include "ceapi/types.h"

// Formats like printf over UTF-16: %s (a char16_t string), %c, %d, %i, %u, %x,
// %X, %p and %%, with the flags '-' and '0', a width and, for %s, a precision.
// The text goes to the device's debug output as one piece.
CEAPI void NKDbgPrintfW(const char16_t* format, ...);
CEAPI void OutputDebugStringW(const char16_t* text);
