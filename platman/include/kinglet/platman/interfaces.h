// The desktop-side objects of the Platform Manager: the catalogue of installed
// platforms, the user-interface object that chooses and connects a device, the
// connection to a device and the byte streams it opens. Callers hold them
// through these interfaces only, so that they can be tested against fakes.
#pragma once

#include "kinglet/platman/device_information.h"
#include "kinglet/platman/guid.h"
#include "kinglet/platman/object.h"
#include "kinglet/platman/status.h"

#include <cstdint>
#include <string>

namespace kinglet::platman {

// The window that dialogs would be parented to; opaque to the Platform Manager.
using OwnerWindow = void*;

// One file shipped for a platform (for example the tool-help library built for
// ARM and OS 5.0). The path is a PC path.
struct IFileEntry : IObject {
    virtual Status GetProcessorArchitecture(uint32_t* architecture) = 0;
    virtual Status GetOsMajor(uint32_t* major) = 0;
    virtual Status GetOsMinor(uint32_t* minor) = 0;
    virtual Status GetPath(std::string* path) = 0;
};

struct IFileCollection : IObject {
    virtual Status GetCount(uint32_t* count) = 0;
    virtual Status GetItem(uint32_t index, IFileEntry** entry) = 0;
};

struct ProcessorDescription {
    bool hasName = false;
    std::string name; // "ARM", "x86" when hasName
};

struct IPlatform : IObject {
    virtual Status GetName(std::string* name) = 0;
    virtual Status GetProcessorDescription(ProcessorDescription* description) = 0;
    virtual Status GetFiles(IFileCollection** files) = 0;
};

struct IPlatformCollection : IObject {
    virtual Status GetCount(uint32_t* count) = 0;
    virtual Status GetItem(uint32_t index, IPlatform** platform) = 0;
};

// The Platform Manager object; its catalogue lists the installed platforms.
struct IPlatformManager : IObject {
    virtual Status GetPlatforms(IPlatformCollection** platforms) = 0;
};

struct IDevice : IObject {
    virtual Status GetName(std::string* name) = 0;
};

// Copy flag: overwrite a file that already exists on the device. Without it a
// copy onto an existing file fails with kFileExists.
constexpr uint32_t kCopyOverwrite = 1;

// A byte stream between the desktop and a device program. Statuses are
// negative on failure; a Receive that succeeds has delivered every byte asked for.
struct IStream : IObject {
    virtual Status Send(uint32_t byteCount, const void* buffer, uint32_t* bytesSent) = 0;
    // Called before each Receive with the count about to be received: writes
    // anything still buffered, and fails if the stream is already broken.
    virtual Status PrepareReceive(uint32_t* byteCount) = 0;
    virtual Status Receive(uint32_t byteCount, void* buffer, uint32_t* bytesReceived) = 0;
    virtual Status Close() = 0;
    // Bounds each later Receive's wait for the device's bytes; one that waits
    // longer fails with kTimeout and breaks the stream. 0: no bound.
    virtual Status SetReceiveTimeout(uint32_t milliseconds) = 0;
};

struct IConnection : IObject {
    virtual Status GetDeviceInformation(DeviceInformation* information) = 0;
    // Succeeds when the device file exists; information may be null.
    virtual Status GetFileInformation(const std::u16string& devicePath,
                                      DeviceFileInformation* information) = 0;
    // Copies a PC file to the device, keeping its size and last-write time.
    virtual Status CopyFile(const std::string& pcPath, const std::u16string& devicePath,
                            uint32_t flags, uint32_t reserved) = 0;
    // Starts a device program without arguments.
    virtual Status Launch(const std::u16string& devicePath) = 0;
    // Opens the desktop's end of the stream with this identifier; the device
    // program opens the other end with the same identifier, before or after.
    virtual Status CreateStream(const Guid& identifier, uint32_t reserved1, uint32_t reserved2,
                                IStream** stream) = 0;
};

// Chooses and connects devices. A failed or cancelled choice or connection
// leaves the out-parameters null.
struct IPlatformManagerUI : IObject {
    // Edits the device store.
    virtual Status Configure(OwnerWindow owner) = 0;
    virtual Status ChooseDevice(OwnerWindow owner, IPlatformManager* manager, IPlatform** platform,
                                IDevice** device) = 0;
    virtual Status Connect(OwnerWindow owner, IDevice* device, IConnection** connection) = 0;
};

} // namespace kinglet::platman
