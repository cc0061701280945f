// Where the kernel keeps what the helper reads: the kernel data page, the
// handle records and class records, and the fields of the kernel's objects in
// the layouts of OS 4 and OS 5 (decimal byte offsets). The names are those of
// the emulator's kernel layout; a test holds the two tables against each other.
#pragma once

#include <cstdint>

namespace kinglet::helper::layout {

// Kernel data page.
inline constexpr uint32_t kSystemHandles = 0xFFFFC704; // + 4 * handle, handles 64..95
inline constexpr uint32_t kCurrentProcess = 0xFFFFC890;
inline constexpr uint32_t kHandleBase = 0xFFFFC89C;
inline constexpr uint32_t kProcessTable = 0xFFFFCB00;
inline constexpr uint32_t kModuleListHead = 0xFFFFCB24;
inline constexpr uint32_t kPageTable = 0xFFFD0000;
inline constexpr uint32_t kProcessTableEntries = 32;

namespace handle {
inline constexpr uint32_t kNext = 0;
inline constexpr uint32_t kValue = 8;
inline constexpr uint32_t kAccessLock = 12;
inline constexpr uint32_t kReference = 16; // a count, or (>= 0x10000) 32 u16 counts
inline constexpr uint32_t kClass = 20;
inline constexpr uint32_t kObject = 24;
inline constexpr uint32_t kInfo = 28;
// A handle's record lies at the handle with these bits kept, plus the base.
inline constexpr uint32_t kValueMask = 0x1FFFFFFC;
inline constexpr uint32_t kCountTableThreshold = 0x10000;
} // namespace handle

namespace class_record {
inline constexpr uint32_t kTag = 0;
inline constexpr uint32_t kType = 5;
} // namespace class_record

enum ObjectType : uint8_t {
    kTypeThread = 1,
    kTypeProcess = 2,
    kTypeEvent = 4,
    kTypeMutex = 5,
    kTypeApiSet = 6,
    kTypeSocket = 11,
    kTypeSemaphore = 13,
    kTypeFileMapping = 14,
    // Not a kernel type: the handle walk's filter value for critical sections.
    kTypeCriticalSection = 254,
};

namespace process {
inline constexpr uint32_t kSlot = 0;
inline constexpr uint32_t kDebugActive = 1;
inline constexpr uint32_t kTrust = 3;
inline constexpr uint32_t kId = 8;
inline constexpr uint32_t kMemoryBase = 12;
inline constexpr uint32_t kFirstThread = 16;
inline constexpr uint32_t kAccessKey = 20;
inline constexpr uint32_t kImageBase = 24;
inline constexpr uint32_t kName = 32;
inline constexpr uint32_t kTlsLow = 36;
inline constexpr uint32_t kTlsHigh = 40;
inline constexpr uint32_t kDebugZones = 48;
inline constexpr uint32_t kMainThread = 52;
inline constexpr uint32_t kCommandLine = 72;
inline constexpr uint32_t kFileType = 84;     // u8 file type, u8 object-store flag, u16 paging
inline constexpr uint32_t kImageSummary = 96; // image_summary::kSize bytes
inline constexpr uint32_t kVirtualSize = 108;
} // namespace process

namespace image_summary {
inline constexpr uint32_t kSize = 28;
} // namespace image_summary

namespace thread {
inline constexpr uint32_t kInfo = 0; // bits 0-1 run state, bit 6 kernel mode
inline constexpr uint32_t kSuspendCount = 2;
inline constexpr uint32_t kWaitState = 3;
inline constexpr uint32_t kNext = 8; // next thread of the same process
inline constexpr uint32_t kOwner = 16;
inline constexpr uint32_t kStackBase = 28;
inline constexpr uint32_t kStackSize = 32;
inline constexpr uint32_t kTls = 36;
inline constexpr uint32_t kTlsSecure = 44;
inline constexpr uint32_t kTlsNonSecure = 48;
inline constexpr uint32_t kLastError = 56;
inline constexpr uint32_t kId = 60;
inline constexpr uint32_t kCreationTime = 80;
inline constexpr uint32_t kStartAddress = 92;
inline constexpr uint32_t kContext = 96; // 17 words: R0-R12, Sp, Lr, Pc, Psr
inline constexpr uint32_t kContextSize = 68;
inline constexpr uint32_t kKernelTime = 564;
inline constexpr uint32_t kUserTime = 568;
} // namespace thread

// The kernel's module objects: OS 4 and OS 5 place the later fields apart.
struct ModuleLayout {
    uint32_t next;
    uint32_t name;
    uint32_t base;
    uint32_t entryPoint;
    uint32_t fileType;     // u8 file type, u8 object-store flag, u16 paging mode
    uint32_t imageSummary; // image_summary::kSize bytes
    uint32_t virtualSize;
};
inline constexpr ModuleLayout kModuleOs4{4, 8, 84, 96, 104, 116, 128};
inline constexpr ModuleLayout kModuleOs5{4, 8, 80, 92, 100, 112, 124};

// Name structure: a u16 pool word, then the text.
inline constexpr uint32_t kNameText = 2;

// Synchronisation and mapping objects; name fields point at a name structure.
namespace event {
inline constexpr uint32_t kFlags = 140; // four bytes
inline constexpr uint32_t kName = 144;
inline constexpr uint32_t kData = 152;
} // namespace event
namespace mutex {
inline constexpr uint32_t kListed = 140;     // u8
inline constexpr uint32_t kListedPrio = 141; // u8
inline constexpr uint32_t kLockCount = 142;  // u16
inline constexpr uint32_t kOwner = 160;      // owning thread object
inline constexpr uint32_t kName = 164;
} // namespace mutex
namespace semaphore {
inline constexpr uint32_t kCount = 140;
inline constexpr uint32_t kMaximum = 144;
inline constexpr uint32_t kPending = 148;
inline constexpr uint32_t kName = 152;
} // namespace semaphore
namespace file_mapping {
inline constexpr uint32_t kFile = 4; // first of six u32 up to kName
inline constexpr uint32_t kBase = 8;
inline constexpr uint32_t kName = 28;
inline constexpr uint32_t kDirtyCount = 36;
inline constexpr uint32_t kFlags = 40; // four bytes
} // namespace file_mapping

// Socket object, in the device manager's slot.
namespace socket {
inline constexpr uint32_t kFamily = 20;
inline constexpr uint32_t kType = 24;
inline constexpr uint32_t kProtocol = 32;
inline constexpr uint32_t kExtra1 = 96;
inline constexpr uint32_t kExtra2 = 100;
inline constexpr uint32_t kExtra3 = 112;
inline constexpr uint32_t kExtra4 = 264;
} // namespace socket

namespace critical_section {
inline constexpr uint32_t kUserSection = 0;
inline constexpr uint32_t kOwnerSlot = 142;
inline constexpr uint32_t kNext = 160;
} // namespace critical_section

// Filesystem file object of a "PFSD" handle, in the owning process's slot.
namespace file_object {
inline constexpr uint32_t kObjectId = 24;
} // namespace file_object

// Device manager records, in device.exe's slot.
namespace open_device {
inline constexpr uint32_t kOpenData = 4;
inline constexpr uint32_t kDevice = 8;
inline constexpr uint32_t kOpenReferences = 16;
inline constexpr uint32_t kKernelHandle = 20;
inline constexpr uint32_t kOwnerProcess = 24;
} // namespace open_device
namespace device_os4 {
inline constexpr uint32_t kIndex = 8; // first of the driver's words
inline constexpr uint32_t kLibrary = 60;
inline constexpr uint32_t kId = 64;
inline constexpr uint32_t kPowerOn = 68;
inline constexpr uint32_t kPrefix = 72; // three UTF-16 units, no terminator
inline constexpr uint32_t kFlags = 78;  // u16
inline constexpr uint32_t kFsdData = 80;
inline constexpr uint32_t kReferences = 84;
} // namespace device_os4
namespace device_os5 {
inline constexpr uint32_t kInit = 8; // first of the driver's words
inline constexpr uint32_t kLibrary = 60;
inline constexpr uint32_t kData = 64;
inline constexpr uint32_t kFlags = 68; // u16
inline constexpr uint32_t kReferences = 72;
inline constexpr uint32_t kParent = 76;
inline constexpr uint32_t kPrefixName = 84; // four string pointers: prefix, device, bus, key
inline constexpr uint32_t kActivateId = 100;
} // namespace device_os5
namespace driver_library {
inline constexpr uint32_t kName = 8; // UTF-16 DLL name
} // namespace driver_library

} // namespace kinglet::helper::layout
