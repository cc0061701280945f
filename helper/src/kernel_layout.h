// Where the kernel keeps what the helper reads: the kernel data page, the
// handle records and class records, and the fields of the kernel's objects in
// the layouts of OS 4 and OS 5 (decimal byte offsets).
#pragma once

#include <cstdint>

namespace kinglet::helper::layout {

// Kernel data page.
inline constexpr uint32_t kPseudoHandleTable = 0xFFFFC704;  // + 4 * handle, handles 64..95
inline constexpr uint32_t kCurrentProcess = 0xFFFFC890;
inline constexpr uint32_t kHandleBase = 0xFFFFC89C;
inline constexpr uint32_t kProcessTablePointer = 0xFFFFCB00;
inline constexpr uint32_t kModuleListHead = 0xFFFFCB24;
inline constexpr uint32_t kFirstLevelPageTable = 0xFFFD0000;
inline constexpr uint32_t kProcessTableEntries = 32;

// A handle's record lies at the handle with these bits cleared, plus the base.
inline constexpr uint32_t kHandleRecordMask = ~(0x3u | 0xE0000000u);

namespace handle_record {
inline constexpr uint32_t kNext = 0;
inline constexpr uint32_t kValue = 8;
inline constexpr uint32_t kAccessLock = 12;
inline constexpr uint32_t kReferences = 16;  // a count, or (>= 0x10000) 32 u16 counts
inline constexpr uint32_t kClass = 20;
inline constexpr uint32_t kObject = 24;
inline constexpr uint32_t kInformation = 28;
inline constexpr uint32_t kCountTableThreshold = 0x10000;
}  // namespace handle_record

namespace class_record {
inline constexpr uint32_t kTag = 0;
inline constexpr uint32_t kType = 5;
}  // namespace class_record

enum ObjectType : uint8_t {
    kThread = 1,
    kProcess = 2,
    kEvent = 4,
    kMutex = 5,
    kType6 = 6,
    kSocket = 11,
    kSemaphore = 13,
    kFileMapping = 14,
    kCriticalSection = 254,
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
inline constexpr uint32_t kFileType = 84;      // u8 file type, u8 object-store flag, u16 paging
inline constexpr uint32_t kImageSummary = 96;  // 28 bytes
inline constexpr uint32_t kVirtualSize = 108;
}  // namespace process

namespace thread {
inline constexpr uint32_t kInformation = 0;  // bits 0-1 run state, bit 6 kernel mode
inline constexpr uint32_t kSuspendCount = 2;
inline constexpr uint32_t kWaitState = 3;
inline constexpr uint32_t kNextInProcess = 8;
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
inline constexpr uint32_t kContext = 96;  // 17 words: R0-R12, Sp, Lr, Pc, Psr
inline constexpr uint32_t kContextSize = 68;
inline constexpr uint32_t kKernelTime = 564;
inline constexpr uint32_t kUserTime = 568;
}  // namespace thread

// The kernel's module objects: OS 4 and OS 5 place the later fields apart.
struct ModuleLayout {
    uint32_t next;
    uint32_t name;
    uint32_t base;
    uint32_t entryPoint;
    uint32_t fileType;      // u8 file type, u8 object-store flag, u16 paging mode
    uint32_t imageSummary;  // 28 bytes
    uint32_t virtualSize;
};
inline constexpr ModuleLayout kModuleOs4{4, 8, 84, 96, 104, 116, 128};
inline constexpr ModuleLayout kModuleOs5{4, 8, 80, 92, 100, 112, 124};
inline constexpr uint32_t kImageSummarySize = 28;

// Synchronisation and mapping objects; name fields point at a name structure
// whose text begins 2 bytes in.
namespace event {
inline constexpr uint32_t kFlags = 140;  // four bytes
inline constexpr uint32_t kName = 144;
inline constexpr uint32_t kWord = 152;
}  // namespace event
namespace mutex {
inline constexpr uint32_t kFlags = 140;  // u8, u8, then u16 lock count at 142
inline constexpr uint32_t kOwner = 160;  // owning thread object
inline constexpr uint32_t kName = 164;
}  // namespace mutex
namespace semaphore {
inline constexpr uint32_t kCount = 140;
inline constexpr uint32_t kMaximum = 144;
inline constexpr uint32_t kPending = 148;
inline constexpr uint32_t kName = 152;
}  // namespace semaphore
namespace mapping {
inline constexpr uint32_t kWords = 4;  // six u32 from 4 to 24; the base is at 8
inline constexpr uint32_t kBase = 8;
inline constexpr uint32_t kName = 28;
inline constexpr uint32_t kWord36 = 36;
inline constexpr uint32_t kBytes40 = 40;
}  // namespace mapping
inline constexpr uint32_t kNameTextOffset = 2;
inline constexpr uint32_t kSocketWords[] = {20, 24, 32, 96, 100, 112, 264};

namespace critical_section {
inline constexpr uint32_t kUserSection = 0;
inline constexpr uint32_t kOwnerSlot = 142;
inline constexpr uint32_t kNext = 160;
}  // namespace critical_section

// Device manager records, in device.exe's slot.
namespace device_manager {
inline constexpr uint32_t kOpenWords[] = {4, 16, 20, 24};
inline constexpr uint32_t kOpenDevice = 8;
inline constexpr uint32_t kDeviceNameHolder = 60;  // -> structure whose word at 8 -> name
inline constexpr uint32_t kNameHolderName = 8;
inline constexpr uint32_t kOs4Prefix = 72;         // three UTF-16 units, no terminator
inline constexpr uint32_t kOs5Strings = 84;        // four string pointers (prefix first)
}  // namespace device_manager

}  // namespace kinglet::helper::layout
