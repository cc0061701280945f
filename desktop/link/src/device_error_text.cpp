/*
 * Turns a numeric error code from the device into an English sentence for display. The texts sit
 * in a constant table ordered by code, which DeviceErrorText searches by halving; a compile-time
 * check guards the order that search relies on. A code without an entry still yields a text, one
 * that carries its number. Nothing here depends on the PC's own message tables or language.
 */
#include "kinglet/link/device_error_text.h"

#include <algorithm>
#include <iterator>

namespace kinglet::link {
namespace {

// The text is handed out exactly as stored, so the "%1" in entries such as 193 reaches the caller
// unfilled.
struct ErrorText {
    uint32_t code;
    const char* text;
};

// The codes a device's program start, file and memory calls return. Sorted by code.
constexpr ErrorText kErrorTexts[] = {
    {1, "Incorrect function."},
    {2, "The system cannot find the file specified."},
    {3, "The system cannot find the path specified."},
    {4, "The system cannot open the file."},
    {5, "Access is denied."},
    {6, "The handle is invalid."},
    {8, "Not enough storage is available to process this command."},
    {11, "An attempt was made to load a program with an incorrect format."},
    {13, "The data is invalid."},
    {14, "Not enough storage is available to complete this operation."},
    {15, "The system cannot find the drive specified."},
    {18, "There are no more files."},
    {19, "The media is write protected."},
    {21, "The device is not ready."},
    {31, "A device attached to the system is not functioning."},
    {32, "The process cannot access the file because it is being used by another process."},
    {39, "The disk is full."},
    {50, "The request is not supported."},
    {53, "The network path was not found."},
    {80, "The file exists."},
    {87, "The parameter is incorrect."},
    {111, "The file name is too long."},
    {112, "There is not enough space on the disk."},
    {120, "This function is not supported on this system."},
    {122, "The data area passed to a system call is too small."},
    {123, "The filename, directory name, or volume label syntax is incorrect."},
    {126, "The specified module could not be found."},
    {127, "The specified procedure could not be found."},
    {161, "The specified path is invalid."},
    {183, "Cannot create a file when that file already exists."},
    {191, "Cannot run %1 in Win32 mode."},
    {193, "%1 is not a valid Win32 application."},
    {206, "The filename or extension is too long."},
    {232, "The pipe is being closed."},
    {234, "More data is available."},
    {259, "No more data is available."},
    {487, "Attempt to access invalid address."},
    {998, "Invalid access to memory location."},
    {1114, "A dynamic link library (DLL) initialization routine failed."},
    {1155, "No application is associated with the specified file for this operation."},
    {1157, "One of the library files needed to run this application cannot be found."},
    {1450, "Insufficient system resources exist to complete the requested service."},
};

// An entry added out of order breaks the build here instead of making lookups miss. Two entries
// with the same code would pass, since neither is less than the other, and the lookup would then
// return the first.
static_assert(std::is_sorted(std::begin(kErrorTexts), std::end(kErrorTexts),
                             [](const ErrorText& a, const ErrorText& b) {
                                 return a.code < b.code;
                             }));

} // namespace

std::string DeviceErrorText(uint32_t code) {
    // Finds the first entry whose code is not below the one sought, which may be a different code:
    // 7 lands on the entry for 8. Hence the equality test below, which sends 7 to the fallback
    // "Error 7". A code above 1450 lands on the end, which must be ruled out before found is
    // dereferenced.
    const auto found =
        std::lower_bound(std::begin(kErrorTexts), std::end(kErrorTexts), code,
                         [](const ErrorText& entry, uint32_t value) { return entry.code < value; });
    if (found != std::end(kErrorTexts) && found->code == code)
        return found->text;
    return "Error " + std::to_string(code);
}

} // namespace kinglet::link
