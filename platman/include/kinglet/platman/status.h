// Status values of the Platform Manager objects: zero or positive is success,
// negative is failure, in the style of COM results so that callers can test
// "status < 0" without knowing the code.
#pragma once

#include <cstdint>

namespace kinglet::platman {

using Status = int32_t;

constexpr bool Succeeded(Status status) {
    return status >= 0;
}
constexpr bool Failed(Status status) {
    return status < 0;
}

// A failure that carries a Windows error code, as HRESULT_FROM_WIN32 forms it.
constexpr Status FromWin32(uint32_t error) {
    return static_cast<Status>((error & 0xFFFFu) | 0x80070000u);
}

constexpr Status kOk = 0;
constexpr Status kFail = static_cast<Status>(0x80004005u);
constexpr Status kPointer = static_cast<Status>(0x80004003u);
constexpr Status kInvalidArgument = FromWin32(87);     // bad identifier, bad index
constexpr Status kFileNotFound = FromWin32(2);         // device file absent
constexpr Status kPathNotFound = FromWin32(3);         // PC file absent, bad folder
constexpr Status kAccessDenied = FromWin32(5);         // wrong token, path outside the store
constexpr Status kInvalidData = FromWin32(13);         // malformed or oversized message
constexpr Status kNotReady = FromWin32(21);            // device off or rebooting
constexpr Status kFileExists = FromWin32(80);          // copy without overwrite onto a file
constexpr Status kBadProgram = FromWin32(193);         // launch of a file that is no program
constexpr Status kTimeout = FromWin32(1460);           // stream found no partner in time
constexpr Status kUnreachable = FromWin32(1232);       // no service at the device's address
constexpr Status kConnectionAborted = FromWin32(1236); // peer went away mid-exchange
constexpr Status kVersionMismatch = FromWin32(1150);   // peer speaks another protocol version
constexpr Status kBusy = FromWin32(170);               // the service has no room for a session

} // namespace kinglet::platman
