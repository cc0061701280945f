// Files of the object store and devices: open, read, write, search, times and
// sizes, device I/O controls and object-store information.
// Implemented by: emulator/services (object store over a host folder; device
// names such as "PWR1:" open the device manager's drivers).
//
// Paths follow the platform's rules: "\" is the root, backslashes separate,
// names are case-insensitive.
#pragma once

#include "ceapi/types.h"

#include <cstdint>

namespace ceapi {

inline constexpr uint32_t kGenericRead = 0x80000000;
inline constexpr uint32_t kGenericWrite = 0x40000000;
inline constexpr uint32_t kFileShareRead = 1;
inline constexpr uint32_t kFileShareWrite = 2;
inline constexpr uint32_t kCreateNew = 1;
inline constexpr uint32_t kCreateAlways = 2;
inline constexpr uint32_t kOpenExisting = 3;
inline constexpr uint32_t kOpenAlways = 4;
inline constexpr uint32_t kTruncateExisting = 5;

inline constexpr uint32_t kFileAttributeReadOnly = 0x01;
inline constexpr uint32_t kFileAttributeHidden = 0x02;
inline constexpr uint32_t kFileAttributeSystem = 0x04;
inline constexpr uint32_t kFileAttributeDirectory = 0x10;
inline constexpr uint32_t kFileAttributeArchive = 0x20;
inline constexpr uint32_t kFileAttributeNormal = 0x80;
inline constexpr uint32_t kInvalidFileAttributes = 0xFFFFFFFF;

inline constexpr uint32_t kFileBegin = 0;
inline constexpr uint32_t kFileCurrent = 1;
inline constexpr uint32_t kFileEnd = 2;

// Search modes of FindFirstFileExW.
inline constexpr int kFindNameMatch = 0;
inline constexpr int kFindDirectoriesOnly = 1;
inline constexpr int kFindDevices = 2;
inline constexpr int kFindInfoStandard = 0;

// One search result, 560 bytes.
struct FindData {
    uint32_t attributes;
    FileTime creationTime;
    FileTime lastAccessTime;
    FileTime lastWriteTime;
    uint32_t sizeHigh;
    uint32_t sizeLow;
    uint32_t objectId;
    char16_t fileName[260];
};
static_assert(sizeof(FindData) == 560);

// Object-store information (version 1) of a file object.
struct ObjectStoreInfo {
    uint32_t size;       // sizeof(ObjectStoreInfo)
    uint16_t objectType; // 1 file, 2 directory
    uint16_t reserved;
    uint32_t attributes;
    uint32_t parentId;
    FileTime lastChange;
    uint32_t fileSize;
    char16_t fileName[260];
};

} // namespace ceapi

// A file or device handle; kInvalidHandle on failure (2 not found, 3 path not
// found, 5 access denied, 80 exists with kCreateNew).
CEAPI ceapi::Handle CreateFileW(const char16_t* name, uint32_t access, uint32_t shareMode,
                                void* security, uint32_t creation, uint32_t flags,
                                ceapi::Handle templateFile);
CEAPI int ReadFile(ceapi::Handle file, void* buffer, uint32_t size, uint32_t* bytesRead,
                   void* overlapped);
CEAPI int WriteFile(ceapi::Handle file, const void* buffer, uint32_t size, uint32_t* bytesWritten,
                    void* overlapped);
// Returns the new position (low word), 0xFFFFFFFF on failure.
CEAPI uint32_t SetFilePointer(ceapi::Handle file, int32_t distance, int32_t* distanceHigh,
                              uint32_t method);
// The low word of the size (high word into sizeHigh when given), 0xFFFFFFFF on failure.
CEAPI uint32_t GetFileSize(ceapi::Handle file, uint32_t* sizeHigh);
CEAPI int GetFileTime(ceapi::Handle file, ceapi::FileTime* creation, ceapi::FileTime* lastAccess,
                      ceapi::FileTime* lastWrite);
CEAPI uint32_t GetFileAttributesW(const char16_t* name); // kInvalidFileAttributes on failure
CEAPI int DeleteFileW(const char16_t* name);
CEAPI int CreateDirectoryW(const char16_t* name, void* security);

// File search: a pattern with "*" and "?" in its last component. Returns the
// search handle (close it with FindClose) or kInvalidHandle (error 2 or 18
// when nothing matches, 3 for a missing folder).
CEAPI ceapi::Handle FindFirstFileW(const char16_t* pattern, ceapi::FindData* data);
// infoLevel kFindInfoStandard; searchOp kFindNameMatch, kFindDirectoriesOnly or
// kFindDevices (the device names, such as "PWR1:", without a folder).
CEAPI ceapi::Handle FindFirstFileExW(const char16_t* pattern, int infoLevel, ceapi::FindData* data,
                                     int searchOp, void* filter, uint32_t flags);
// 0 with error 18 at the end.
CEAPI int FindNextFileW(ceapi::Handle search, ceapi::FindData* data);
CEAPI int FindClose(ceapi::Handle search);

// An I/O control to an opened device. Nonzero when the driver succeeded.
CEAPI int DeviceIoControl(ceapi::Handle device, uint32_t control, void* in, uint32_t inSize,
                          void* out, uint32_t outSize, uint32_t* returned, void* overlapped);

// Information on an object-store object by its identifier; volume may be null
// or all zero for the object store itself. Nonzero on success (2 unknown id).
CEAPI int CeOidGetInfoEx2(const ceapi::Guid* volume, uint32_t objectId,
                          ceapi::ObjectStoreInfo* info);
