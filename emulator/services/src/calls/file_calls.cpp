// Files, searches and devices: the object store's and the device manager's
// platform calls. An open file is a "PFSD" handle of the kernel over a file
// object in the opening process's slot; the host file is opened for each
// transfer, so a handle the kernel closes leaves nothing open behind it.
#include "ceapi/devicemanager.h"
#include "ceapi/files.h"
#include "service_call.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

using namespace kinglet::emulator;
using calls::callerProcess;
using calls::enterServiceCall;
using calls::text;
namespace fs = std::filesystem;
namespace dev = kinglet::device;

namespace {

constexpr uint32_t kFileExists = 80;

// State of one open file. As no descriptor is kept, the read and write position lives here and is
// passed to pread and pwrite as the offset.
struct OpenFile {
    std::u16string devicePath;
    fs::path hostPath;
    uint64_t position = 0;
    bool canRead = false;
    bool canWrite = false;
    // True when the kernel issued the handle, in which case the entry counts only while the kernel
    // has a record of it. Entries under fallback numbers are not tested that way.
    bool kernelHandle = false;
};

// Matches not yet handed out. They are gathered once when the search starts, so files created or
// removed later do not change the list.
struct Search {
    std::deque<ceapi::FindData> remaining;
};

// Guards both maps and both counters below. Where the kernel's mutex is needed as well, this one
// is taken first; keep that order, since taking them the other way round could deadlock.
std::mutex tablesMutex;
std::map<uint32_t, OpenFile> openFiles;
std::map<uint32_t, Search> searches;
// Fallback file handles and search handles count up from separate bases, 0x70000 numbers apart,
// which keeps the two kinds distinct within that span.
uint32_t nextOwnHandle = 0x00F10000;
uint32_t nextSearch = 0x00F80000;

dev::Runtime* runtime() {
    return dev::installedRuntime();
}

// A handle is live while the kernel still has its record (CloseHandle is the kernel's).
bool kernelHasHandle(uint32_t handle) {
    auto* r = runtime();
    // Without a runtime no kernel handle can be confirmed, so findFile treats such a handle as
    // closed.
    if (!r)
        return false;
    std::lock_guard lock(r->kernelObjects().mutex());
    return r->kernelObjects().recordOf(handle) != 0;
}

// Looks up an open file; the caller must hold tablesMutex and keep it while using the pointer,
// because another call may erase the entry. Closing happens in the kernel without notice to this
// table, so a stale entry is dropped here, the next time its handle is used.
OpenFile* findFile(uint32_t handle) {
    auto it = openFiles.find(handle);
    if (it == openFiles.end())
        return nullptr;
    if (it->second.kernelHandle && !kernelHasHandle(handle)) {
        openFiles.erase(it);
        return nullptr;
    }
    return &it->second;
}

// Gets a handle from the kernel if it can, otherwise takes the next fallback number. The fallback
// applies when there is no runtime, no calling process, or when the kernel returns 0 for the
// object or the handle. The caller holds tablesMutex, which protects nextOwnHandle.
uint32_t handleForFile(DeviceServices& services, const std::u16string& devicePath,
                       bool& kernelHandle) {
    kernelHandle = true;
    auto* r = runtime();
    uint32_t owner = callerProcess();
    if (r && owner) {
        auto& kernel = r->kernelObjects();
        std::lock_guard lock(kernel.mutex());
        uint32_t object =
            kernel.createFileObject(owner, services.files().objectId(devicePath), devicePath);
        if (object) {
            if (uint32_t handle = kernel.createHandle(HandleClass::StoreFile, object, owner))
                return handle;
        }
    }
    // Cleared only on the fallback path, so that findFile does not ask the kernel about a number
    // it never issued.
    kernelHandle = false;
    return nextOwnHandle++;
}

// Tells device names from file names by shape: after one optional leading backslash, 4 or 5 units
// ending in a colon with no further backslash. "COM1:" and "\COM1:" both pass with 5 units, while
// "COM10:" has 6 and is handled as a file name.
bool isDeviceName(std::u16string_view name) {
    if (!name.empty() && name.front() == u'\\')
        name.remove_prefix(1);
    return name.size() >= 4 && name.size() <= 5 && name.back() == u':' &&
           name.find(u'\\') == std::u16string_view::npos;
}

uint32_t openDevice(DeviceServices& services, std::u16string_view name) {
    // Drops the same optional backslash that isDeviceName tolerates, so the device manager sees
    // the bare name.
    if (!name.empty() && name.front() == u'\\')
        name.remove_prefix(1);
    uint32_t error = 0;
    uint32_t handle = services.devices().open(name, callerProcess(), error);
    if (!handle)
        return dev::fail(error, ceapi::kInvalidHandle);
    return handle;
}

// Creates, truncates or checks the host file as the disposition asks.
uint32_t prepareHostFile(const fs::path& host, bool exists, uint32_t creation) {
    // Returns 0 when the host file is ready, otherwise the error code for the caller.
    // kOpenExisting is settled here without touching the file; the cases that break go on to the
    // creation step below.
    switch (creation) {
    case ceapi::kCreateNew:
        if (exists)
            return kFileExists;
        break;
    case ceapi::kOpenExisting:
        return exists ? 0 : 2;
    case ceapi::kTruncateExisting:
        if (!exists)
            return 2;
        break;
    case ceapi::kCreateAlways:
    case ceapi::kOpenAlways:
        break;
    default:
        return 87;
    }
    bool truncate = creation == ceapi::kCreateAlways || creation == ceapi::kTruncateExisting ||
                    creation == ceapi::kCreateNew;
    // Reached with kOpenAlways on a file that is already there: its contents must survive, so
    // nothing is opened or truncated.
    if (exists && !truncate)
        return 0;
    // The file has to exist on the host from now on, because ReadFile and WriteFile open it
    // without O_CREAT. The descriptor is closed at once; only the creation or truncation matters.
    int fd = ::open(host.c_str(), O_WRONLY | O_CREAT | (truncate ? O_TRUNC : 0), 0644);
    if (fd < 0)
        return 5;
    ::close(fd);
    return 0;
}

// Each destination may be null, so callers can ask for just the times they want.
void copyTimes(const StoreEntry& entry, ceapi::FileTime* creation, ceapi::FileTime* access,
               ceapi::FileTime* write) {
    if (creation)
        *creation = entry.data.creationTime;
    if (access)
        *access = entry.data.lastAccessTime;
    if (write)
        *write = entry.data.lastWriteTime;
}

// ReadFile's and WriteFile's course: the host file is opened for this one
// transfer, `move(fd, offset)` reads or writes at the handle's position, and
// the position and the count reported advance by what it moved.
template <class Move>
int transferAtPosition(ceapi::Handle file, bool writing, bool noBuffer, uint32_t* moved,
                       Move move) {
    auto* services = enterServiceCall();
    if (!services)
        return 0;
    if (moved)
        *moved = 0;
    std::lock_guard lock(tablesMutex);
    OpenFile* open = findFile(file);
    if (!open)
        return dev::fail(6, 0);
    if (!(writing ? open->canWrite : open->canRead) || noBuffer)
        return dev::fail(5, 0);
    int fd = ::open(open->hostPath.c_str(), writing ? O_WRONLY : O_RDONLY);
    if (fd < 0)
        return dev::fail(5, 0);
    ssize_t done = move(fd, static_cast<off_t>(open->position));
    ::close(fd);
    if (done < 0)
        return dev::fail(5, 0);
    open->position += static_cast<uint64_t>(done);
    if (moved)
        *moved = static_cast<uint32_t>(done);
    return 1;
}

} // namespace

// Opens a device or a file. Device names leave early; for files the store is consulted, the host
// file is prepared, and only then is a handle made and entered in openFiles. Share mode, security,
// flags and template are ignored.
CEAPI ceapi::Handle CreateFileW(const char16_t* name, uint32_t access, uint32_t, void*,
                                uint32_t creation, uint32_t, ceapi::Handle) {
    auto* services = enterServiceCall();
    if (!services)
        return ceapi::kInvalidHandle;
    if (!name || !*name)
        return dev::fail(3, ceapi::kInvalidHandle);
    // Tested before the store lookup, so a name shaped like a device never reaches the file
    // system.
    if (isDeviceName(name))
        return openDevice(*services, name);
    bool write = access & ceapi::kGenericWrite;
    auto existing = services->files().find(name);
    if (existing && existing->directory)
        return dev::fail(5, ceapi::kInvalidHandle);
    // A ROM file can be opened only for reading and only with a disposition that keeps its
    // contents. kTruncateExisting therefore fails with 5 even without write access, and so does
    // kCreateNew, which for other existing files gives 80.
    if (existing && existing->rom &&
        (write || (creation != ceapi::kOpenExisting && creation != ceapi::kOpenAlways))) {
        return dev::fail(5, ceapi::kInvalidHandle);
    }
    fs::path host;
    std::u16string devicePath;
    // ROM files use the host path found by the lookup and skip prepareHostFile, so they are
    // neither created nor changed.
    if (existing && existing->rom) {
        host = existing->hostPath;
        devicePath = existing->devicePath;
    } else {
        bool mustExist = creation == ceapi::kOpenExisting || creation == ceapi::kTruncateExisting;
        // The path is resolved before the file is prepared, so a name the store rejects causes no
        // file to be created.
        if (uint32_t error = services->files().hostPathForWrite(name, mustExist, host)) {
            return dev::fail(error, ceapi::kInvalidHandle);
        }
        if (uint32_t error = prepareHostFile(host, existing.has_value(), creation)) {
            return dev::fail(error, ceapi::kInvalidHandle);
        }
        // Looked up again because prepareHostFile may just have created the file, in which case
        // the first lookup found nothing. If there is still no entry, the normalized name stands
        // in.
        auto entry = services->files().find(name);
        devicePath = entry ? entry->devicePath : ObjectStore::normalize(name);
    }
    // Held from making the handle until its entry is stored, so no other call can look the handle
    // up in between.
    std::lock_guard lock(tablesMutex);
    bool kernelHandle = false;
    uint32_t handle = handleForFile(*services, devicePath, kernelHandle);
    // Assigning replaces any leftover entry if the kernel issues the same number again. Reading is
    // allowed when it was asked for or when writing was not, so an access of 0 gives a readable
    // file, while write access alone does not.
    openFiles[handle] = {devicePath, host,        0, (access & ceapi::kGenericRead) != 0 || !write,
                         write,      kernelHandle};
    return handle;
}

CEAPI int ReadFile(ceapi::Handle file, void* buffer, uint32_t size, uint32_t* bytesRead, void*) {
    return transferAtPosition(file, false, !buffer && size, bytesRead,
                              [&](int fd, off_t at) { return ::pread(fd, buffer, size, at); });
}

CEAPI int WriteFile(ceapi::Handle file, const void* buffer, uint32_t size, uint32_t* bytesWritten,
                    void*) {
    return transferAtPosition(file, true, !buffer && size, bytesWritten,
                              [&](int fd, off_t at) { return ::pwrite(fd, buffer, size, at); });
}

CEAPI uint32_t SetFilePointer(ceapi::Handle file, int32_t distance, int32_t* distanceHigh,
                              uint32_t method) {
    auto* services = enterServiceCall();
    if (!services)
        return 0xFFFFFFFF;
    std::lock_guard lock(tablesMutex);
    OpenFile* open = findFile(file);
    if (!open)
        return dev::fail(6, 0xFFFFFFFFu);
    // With a high word the two halves form one signed 64-bit distance. The unsigned cast keeps a
    // negative low half from spreading its sign over the high half: high 1 and low -16 give
    // 0x1FFFFFFF0, high -1 and low -16 give -16. Without a high word, distance is simply
    // sign-extended.
    int64_t move =
        distanceHigh ? (int64_t{*distanceHigh} << 32) | static_cast<uint32_t>(distance) : distance;
    struct stat info {};
    int64_t size = ::stat(open->hostPath.c_str(), &info) == 0 ? info.st_size : 0;
    // An unknown method yields -1, which the next check rejects. The end is taken from the host
    // file's current size, or 0 if it cannot be read.
    int64_t base = method == ceapi::kFileBegin     ? 0
                   : method == ceapi::kFileCurrent ? static_cast<int64_t>(open->position)
                   : method == ceapi::kFileEnd     ? size
                                                   : -1;
    // A target before the start fails and leaves the position alone: from 10, a move of -20 gives
    // error 87. A target past the end is accepted.
    if (base < 0 || base + move < 0)
        return dev::fail(87, 0xFFFFFFFFu);
    open->position = static_cast<uint64_t>(base + move);
    if (distanceHigh)
        *distanceHigh = static_cast<int32_t>(open->position >> 32);
    return static_cast<uint32_t>(open->position);
}

CEAPI uint32_t GetFileSize(ceapi::Handle file, uint32_t* sizeHigh) {
    auto* services = enterServiceCall();
    if (!services)
        return 0xFFFFFFFF;
    std::lock_guard lock(tablesMutex);
    OpenFile* open = findFile(file);
    if (!open)
        return dev::fail(6, 0xFFFFFFFFu);
    struct stat info {};
    // Asks the host on each call, so growth through other handles to the same file is included.
    if (::stat(open->hostPath.c_str(), &info) != 0)
        return dev::fail(5, 0xFFFFFFFFu);
    auto size = static_cast<uint64_t>(info.st_size);
    if (sizeHigh)
        *sizeHigh = static_cast<uint32_t>(size >> 32);
    return static_cast<uint32_t>(size);
}

CEAPI int GetFileTime(ceapi::Handle file, ceapi::FileTime* creation, ceapi::FileTime* lastAccess,
                      ceapi::FileTime* lastWrite) {
    auto* services = enterServiceCall();
    if (!services)
        return 0;
    std::u16string path;
    {
        std::lock_guard lock(tablesMutex);
        OpenFile* open = findFile(file);
        if (!open)
            return dev::fail(6, 0);
        // Copied out because the entry may vanish once the lock is released; the store lookup
        // below then runs without holding up other file calls.
        path = open->devicePath;
    }
    auto entry = services->files().find(path);
    if (!entry)
        return dev::fail(2, 0);
    copyTimes(*entry, creation, lastAccess, lastWrite);
    return 1;
}

CEAPI uint32_t GetFileAttributesW(const char16_t* name) {
    auto* services = enterServiceCall();
    if (!services)
        return ceapi::kInvalidFileAttributes;
    auto entry = services->files().find(text(name));
    if (!entry)
        return dev::fail(2, ceapi::kInvalidFileAttributes);
    return entry->data.attributes;
}

CEAPI int DeleteFileW(const char16_t* name) {
    auto* services = enterServiceCall();
    if (!services)
        return 0;
    // The store returns 0 for success and an error code otherwise, the reverse of this call's 1
    // and 0.
    uint32_t error = services->files().removeFile(text(name));
    return error ? dev::fail(error, 0) : 1;
}

CEAPI int CreateDirectoryW(const char16_t* name, void*) {
    auto* services = enterServiceCall();
    if (!services)
        return 0;
    uint32_t error = services->files().createDirectory(text(name));
    return error ? dev::fail(error, 0) : 1;
}

CEAPI ceapi::Handle FindFirstFileExW(const char16_t* pattern, int infoLevel, ceapi::FindData* data,
                                     int searchOp, void*, uint32_t) {
    auto* services = enterServiceCall();
    if (!services)
        return ceapi::kInvalidHandle;
    if (!data || infoLevel != ceapi::kFindInfoStandard || searchOp < 0 || searchOp > 2) {
        return dev::fail(87, ceapi::kInvalidHandle);
    }
    // Runs the whole search at once. An empty result carries the error to report, and in that case
    // no search handle is created.
    auto result = services->files().search(text(pattern), searchOp);
    if (result.matches.empty())
        return dev::fail(result.error, ceapi::kInvalidHandle);
    *data = result.matches.front();
    std::lock_guard lock(tablesMutex);
    uint32_t handle = nextSearch++;
    // The first match has already gone to the caller, so the queue starts at the second: of three
    // matches, two are left for FindNextFileW.
    searches[handle].remaining.assign(result.matches.begin() + 1, result.matches.end());
    return handle;
}

CEAPI ceapi::Handle FindFirstFileW(const char16_t* pattern, ceapi::FindData* data) {
    return FindFirstFileExW(pattern, ceapi::kFindInfoStandard, data, ceapi::kFindNameMatch, nullptr,
                            0);
}

CEAPI int FindNextFileW(ceapi::Handle search, ceapi::FindData* data) {
    if (!enterServiceCall())
        return 0;
    std::lock_guard lock(tablesMutex);
    auto it = searches.find(search);
    // A missing data pointer gives the same error 6 as an unknown handle, and no match is
    // consumed.
    if (it == searches.end() || !data)
        return dev::fail(6, 0);
    // Running out of matches leaves the entry in place; it goes away only through FindClose.
    if (it->second.remaining.empty())
        return dev::fail(18, 0);
    *data = it->second.remaining.front();
    it->second.remaining.pop_front();
    return 1;
}

CEAPI int FindClose(ceapi::Handle search) {
    if (!enterServiceCall())
        return 0;
    std::lock_guard lock(tablesMutex);
    // erase returns how many entries it removed, so an unknown handle or a second close gives 0
    // and fails with 6.
    return searches.erase(search) ? 1 : dev::fail(6, 0);
}

CEAPI int DeviceIoControl(ceapi::Handle device, uint32_t control, void* in, uint32_t inSize,
                          void* out, uint32_t outSize, uint32_t* returned, void*) {
    auto* services = enterServiceCall();
    if (!services)
        return 0;
    auto& devices = services->devices();
    uint32_t error = 0;
    // Cleared up front, so a request that fails before the device manager sets it shows zero bytes
    // returned.
    if (returned)
        *returned = 0;
    if (!devices.ioControl(device, control, in, inSize, out, outSize, returned, error)) {
        return dev::fail(error, 0);
    }
    return 1;
}

CEAPI int CeOidGetInfoEx2(const ceapi::Guid*, uint32_t objectId, ceapi::ObjectStoreInfo* info) {
    auto* services = enterServiceCall();
    if (!services)
        return 0;
    auto path = services->files().pathForObjectId(objectId);
    // An id that maps to no path skips the lookup and ends in the same error 2 as a path that no
    // longer has an entry.
    auto entry = path ? services->files().find(*path) : std::nullopt;
    if (!entry || !info)
        return dev::fail(2, 0);
    // Clears the whole structure first, so fields not assigned below read as zero and the copied
    // name is followed by zeros.
    std::memset(info, 0, sizeof *info);
    info->size = sizeof *info;
    info->objectType = entry->directory ? 2 : 1;
    info->attributes = entry->data.attributes;
    size_t slash = entry->devicePath.rfind(u'\\');
    // The parent is everything before the last backslash: "\Windows\a.txt" gives "\Windows". For
    // "\Windows" that would be an empty string, so the root is named explicitly.
    std::u16string parent = slash == 0 ? u"\\" : entry->devicePath.substr(0, slash);
    // The root has no parent and reports 0; otherwise it would be listed as its own parent.
    info->parentId = entry->devicePath == u"\\" ? 0 : services->files().objectId(parent);
    info->lastChange = entry->data.lastWriteTime;
    info->fileSize = entry->data.sizeLow;
    // Longer paths are cut to 259 units; memcpy counts bytes, hence the doubling.
    size_t units = std::min<size_t>(entry->devicePath.size(), 259);
    std::memcpy(info->fileName, entry->devicePath.data(), units * 2);
    return 1;
}

CEAPI ceapi::Handle ActivateDeviceEx(const char16_t* registryKey, const void*, uint32_t, void*) {
    auto* services = enterServiceCall();
    if (!services)
        return 0;
    uint32_t error = 0;
    uint32_t handle = services->devices().activate(text(registryKey), error);
    // Failure is a zero handle here, unlike openDevice, which returns kInvalidHandle.
    return handle ? handle : dev::fail(error, 0u);
}

CEAPI int DeactivateDevice(ceapi::Handle device) {
    auto* services = enterServiceCall();
    if (!services)
        return 0;
    uint32_t error = 0;
    return services->devices().deactivate(device, error) ? 1 : dev::fail(error, 0);
}
