#pragma once
// Where the kernel keeps its state in emulated memory, and the byte layout
// of every kernel object, for the OS 4 and OS 5 kernels. All offsets are byte
// offsets from the object's start. These are the layouts the device's kernel
// readers (and the helper library) see; code that changes a kernel object
// goes through these names, never through literal numbers.

#include <cstdint>

namespace kinglet::emulator::kernel_layout {

// ---- Kernel data page (kernel space, read-write, kernel mode only) ----
inline constexpr uint32_t kDataPage = 0xFFFFC000;
// System handle that stands for pseudo-handle h (64 to 95): kSystemHandles + 4 * h.
inline constexpr uint32_t kSystemHandles = 0xFFFFC704;
inline constexpr uint32_t kPseudoHandleFirst = 64;
inline constexpr uint32_t kPseudoHandleLast = 95;
inline constexpr uint32_t kPseudoCurrentThread = 65;
inline constexpr uint32_t kPseudoCurrentProcess = 66;
inline constexpr uint32_t kCurrentProcess = 0xFFFFC890; // process object
inline constexpr uint32_t kCurrentThread = 0xFFFFC894;  // thread object
inline constexpr uint32_t kHandleBase = 0xFFFFC89C;
inline constexpr uint32_t kKernelReturnAddress = 0xFFFFCAA0;
inline constexpr uint32_t kProcessTable = 0xFFFFCB00;      // address of the 32 process objects
inline constexpr uint32_t kPageSizeField = 0xFFFFCB04;     // u32 4096
inline constexpr uint32_t kPageFrameShift = 0xFFFFCB08;    // u32 (its low byte is the shift)
inline constexpr uint32_t kModuleListHead = 0xFFFFCB24;    // first module object, 0 for none
inline constexpr uint32_t kPhysicalPageCount = 0xFFFFCB2C; // u32 pages of RAM
// First-level page table: one word per megabyte, bits 20 to 31 the physical section.
inline constexpr uint32_t kPageTable = 0xFFFD0000;
inline constexpr uint32_t kPageTableSize = 0x4000;

// ---- Kernel static area: fixed kernel variables and tables ----
inline constexpr uint32_t kHandleBaseValue = 0x80000000; // value of kHandleBase
inline constexpr uint32_t kStaticArea = 0x80000000;
inline constexpr uint32_t kStaticAreaSize = 0x10000;
inline constexpr uint32_t kHandleRingHead = 0x80000020; // sentinel handle record of the ring
inline constexpr uint32_t kClassRecords = 0x80000100;   // class records, 16 bytes each
inline constexpr uint32_t kProcessTableAddress = 0x80001000;
inline constexpr uint32_t kProcessObjectSize = 224;
inline constexpr uint32_t kProcessTableEntries = 32;
// Head of the critical-section record list (newest first), just past the table.
inline constexpr uint32_t kCriticalSectionListHead =
    kProcessTableAddress + kProcessTableEntries * kProcessObjectSize + 0x40;
// Kernel object heap: handle records, threads, modules, names, sync objects.
inline constexpr uint32_t kKernelHeap = 0x84000000;
inline constexpr uint32_t kKernelHeapEnd = 0x86000000;
// Per-process data that the kernel keeps in the process's own slot (its
// name, path and command line): the top 64 KB of the slot.
inline constexpr uint32_t kProcessDataOffset = 0x01FF0000;
inline constexpr uint32_t kProcessDataSize = 0x10000;

// ---- Handle record (32 bytes), in a ring through `next` and `previous` ----
// A handle's record is at (value & 0x1FFFFFFC) + handle base; bits 29 to 31
// count reuses of the record and bit 1 is always set.
namespace handle {
inline constexpr uint32_t kNext = 0;
inline constexpr uint32_t kPrevious = 4;
inline constexpr uint32_t kValue = 8;
inline constexpr uint32_t kAccessLock = 12; // slots (access key bits) that may use it
inline constexpr uint32_t kReference = 16;  // count, or (>= 0x10000) address of 32 u16 counts
inline constexpr uint32_t kClass = 20;
inline constexpr uint32_t kObject = 24;
inline constexpr uint32_t kInfo = 28;
inline constexpr uint32_t kSize = 32;
inline constexpr uint32_t kValueMask = 0x1FFFFFFC;
} // namespace handle

// ---- Class record (16 bytes) ----
namespace class_record {
inline constexpr uint32_t kTag = 0;  // four ASCII characters
inline constexpr uint32_t kType = 5; // u8 object type
inline constexpr uint32_t kSize = 16;
} // namespace class_record

enum ObjectType : uint8_t {
    kTypeThread = 1,
    kTypeProcess = 2,
    kTypeEvent = 4,
    kTypeMutex = 5,
    kTypeApiSet = 6,
    kTypeFile = 7,
    kTypeSocket = 11,
    kTypeSemaphore = 13,
    kTypeFileMapping = 14,
};

// ---- Process object (kProcessObjectSize bytes, in the process table) ----
namespace process {
inline constexpr uint32_t kSlot = 0;        // u8 table index
inline constexpr uint32_t kDebugActive = 1; // u8
inline constexpr uint32_t kTrust = 3;       // u8
inline constexpr uint32_t kId = 8;          // the process's handle value
inline constexpr uint32_t kMemoryBase = 12;
inline constexpr uint32_t kFirstThread = 16;
inline constexpr uint32_t kAccessKey = 20;
inline constexpr uint32_t kImageBase = 24; // slot-relative when below 0x02000000
inline constexpr uint32_t kName = 32;      // UTF-16 text in the process's slot
inline constexpr uint32_t kTlsLow = 36;
inline constexpr uint32_t kTlsHigh = 40;
inline constexpr uint32_t kDebugZones = 48; // debug-zone record, 0 for none
inline constexpr uint32_t kMainThread = 52;
inline constexpr uint32_t kCommandLine = 72;  // NUL-separated pieces, ending in an empty piece
inline constexpr uint32_t kFileType = 84;     // u8
inline constexpr uint32_t kObjectStore = 85;  // u8
inline constexpr uint32_t kPagingMode = 86;   // u16
inline constexpr uint32_t kImageSummary = 96; // 28 bytes
inline constexpr uint32_t kVirtualSize = 108; // inside the summary
// Fields the emulator keeps for itself past the kernel's own.
inline constexpr uint32_t kPath = 128;     // UTF-16 full path in the process's slot
inline constexpr uint32_t kHeapList = 132; // first heap (absolute address), 0 for none
inline constexpr uint32_t kExitCode = 136;
inline constexpr uint32_t kEntryPoint = 140; // absolute
inline constexpr uint32_t kThreadCount = 144;
} // namespace process

// 28-byte image summary (process and module objects).
namespace image_summary {
inline constexpr uint32_t kSectionCount = 0; // u16
inline constexpr uint32_t kOsMajor = 2;      // u8
inline constexpr uint32_t kOsMinor = 3;      // u8
inline constexpr uint32_t kStackMax = 4;
inline constexpr uint32_t kVirtualBase = 8;
inline constexpr uint32_t kVirtualSize = 12;
inline constexpr uint32_t kSection14Address = 16;
inline constexpr uint32_t kSection14Size = 20;
inline constexpr uint32_t kTimeStamp = 24;
inline constexpr uint32_t kSize = 28;
} // namespace image_summary

// ---- Thread object ----
namespace thread {
inline constexpr uint32_t kInfo = 0;         // u16: bits 0-1 run state, bit 6 kernel mode
inline constexpr uint32_t kSuspendCount = 2; // u8
inline constexpr uint32_t kWaitState = 3;    // u8
inline constexpr uint32_t kNext = 8;         // next thread of the same process
inline constexpr uint32_t kPrevious = 12;
inline constexpr uint32_t kOwner = 16;        // process object
inline constexpr uint32_t kPriority = 20;     // u8 current priority (0 highest, 255 lowest)
inline constexpr uint32_t kBasePriority = 21; // u8
inline constexpr uint32_t kAccessKey = 24;
inline constexpr uint32_t kStackBase = 28;
inline constexpr uint32_t kStackSize = 32;
inline constexpr uint32_t kTls = 36;
inline constexpr uint32_t kTlsSecure = 44;
inline constexpr uint32_t kTlsNonSecure = 48;
inline constexpr uint32_t kCallStackTop = 52; // chain of cross-process call records
inline constexpr uint32_t kLastError = 56;
inline constexpr uint32_t kId = 60;           // the thread's handle value
inline constexpr uint32_t kCreationTime = 80; // 64-bit file time
inline constexpr uint32_t kStartAddress = 92; // slot-relative when below 0x02000000
inline constexpr uint32_t kContext = 96;      // 17 words: R0-R12, Sp, Lr, Pc, Psr
inline constexpr uint32_t kContextSize = 68;
inline constexpr uint32_t kKernelTime = 564; // milliseconds
inline constexpr uint32_t kUserTime = 568;
inline constexpr uint32_t kSize = 576;
inline constexpr uint16_t kRunStateMask = 0x3;
inline constexpr uint16_t kKernelModeBit = 0x40;
} // namespace thread

enum RunState : uint8_t { kRunning = 0, kRunnable = 1, kBlocked = 2, kNeedsRun = 3 };

// ---- Module object: offsets differ between OS 4 and OS 5 ----
struct ModuleLayout {
    uint32_t next = 4;
    uint32_t name = 8;        // UTF-16 file name without folder
    uint32_t inUse = 12;      // bit set of the processes (table indexes) that use it
    uint32_t referenceCounts; // 32 u16, one per process
    uint32_t base;            // slot-relative base (normal form)
    uint32_t debugZones;      // debug-zone record, 0 for none
    uint32_t entryPoint;
    uint32_t fileType;     // u8 file type, u8 object-store flag, u16 paging mode
    uint32_t imageSummary; // 28 bytes
    uint32_t virtualSize;  // inside the summary
    uint32_t path = 148;   // emulator's own: UTF-16 full path
    uint32_t size = 160;
};
// OS 4 module objects run on to the image's function table (address at 164,
// size at 168; 0 when the image has none), which the call-stack walk reads.
inline constexpr ModuleLayout kModuleOs4{4, 8, 12, 20, 84, 88, 96, 104, 116, 128, 148, 176};
inline constexpr ModuleLayout kModuleOs5{4, 8, 12, 16, 80, 84, 92, 100, 112, 124, 148, 160};
constexpr const ModuleLayout& moduleLayout(uint32_t osMajor) {
    return osMajor >= 5 ? kModuleOs5 : kModuleOs4;
}

// ---- Name structure: u16 pool word, then the UTF-16 text with its NUL ----
inline constexpr uint32_t kNameText = 2;

// ---- Synchronisation and mapping objects ----
namespace event {
inline constexpr uint32_t kFlags =
    140; // u8 one-queue, u8 signalled, u8 manual reset, u8 max priority
inline constexpr uint32_t kSignalled = 141;
inline constexpr uint32_t kManualReset = 142;
inline constexpr uint32_t kName = 144;
inline constexpr uint32_t kData = 152;
inline constexpr uint32_t kSize = 160;
} // namespace event
namespace mutex {
inline constexpr uint32_t kListed = 140;     // u8
inline constexpr uint32_t kListedPrio = 141; // u8
inline constexpr uint32_t kLockCount = 142;  // u16
inline constexpr uint32_t kOwner = 160;      // owning thread object, 0 when free
inline constexpr uint32_t kName = 164;
inline constexpr uint32_t kSize = 168;
} // namespace mutex
namespace semaphore {
inline constexpr uint32_t kCount = 140;
inline constexpr uint32_t kMaximum = 144;
inline constexpr uint32_t kPending = 148;
inline constexpr uint32_t kName = 152;
inline constexpr uint32_t kSize = 160;
} // namespace semaphore
namespace api_set {
inline constexpr uint32_t kTag = 0; // four characters
inline constexpr uint32_t kSize = 16;
} // namespace api_set
namespace file_mapping {
inline constexpr uint32_t kFile = 4;
inline constexpr uint32_t kBase = 8;
inline constexpr uint32_t kDirty = 12;
inline constexpr uint32_t kLength = 16;
inline constexpr uint32_t kFileLength = 20;
inline constexpr uint32_t kReservedLength = 24;
inline constexpr uint32_t kName = 28;
inline constexpr uint32_t kDirtyCount = 36;
inline constexpr uint32_t kFlags = 40; // u8 restart, no auto flush, direct ROM, flush flags
inline constexpr uint32_t kSize = 48;
} // namespace file_mapping

// Socket object, in the device manager's process (slot-relative address there).
namespace socket {
inline constexpr uint32_t kFamily = 20;
inline constexpr uint32_t kType = 24;
inline constexpr uint32_t kProtocol = 32;
inline constexpr uint32_t kExtra1 = 96;
inline constexpr uint32_t kExtra2 = 100;
inline constexpr uint32_t kExtra3 = 112;
inline constexpr uint32_t kExtra4 = 264;
inline constexpr uint32_t kSize = 272;
} // namespace socket

// Critical-section record (kernel list, newest first).
namespace critical_section {
inline constexpr uint32_t kUserSection = 0; // address of the user's critical section
inline constexpr uint32_t kOwnerSlot = 142; // u8 table index of the owning process
inline constexpr uint32_t kNext = 160;
inline constexpr uint32_t kSize = 168;
} // namespace critical_section

// Filesystem file object (a "PFSD" handle's object), slot-relative in the
// owning process's slot.
namespace file_object {
inline constexpr uint32_t kObjectId = 24; // object-store identifier
inline constexpr uint32_t kPath = 28;     // emulator's own: UTF-16 path (absolute address)
inline constexpr uint32_t kSize = 32;
} // namespace file_object

// Device manager records in device.exe's slot (slot-relative addresses).
namespace open_device {
inline constexpr uint32_t kOpenData = 4;
inline constexpr uint32_t kDevice = 8;
inline constexpr uint32_t kOpenReferences = 16;
inline constexpr uint32_t kKernelHandle = 20;
inline constexpr uint32_t kOwnerProcess = 24;
inline constexpr uint32_t kSize = 32;
} // namespace open_device
struct DeviceLayout {
    uint32_t firstWord = 8; // the driver's words (entry points, data) start here
    uint32_t library = 60;  // pointer to the driver library record (its word at 8: the DLL name)
    uint32_t size;
};
namespace device_os4 {
inline constexpr uint32_t kIndex = 8;
inline constexpr uint32_t kData = 12;
inline constexpr uint32_t kLoadOrder = 16;
inline constexpr uint32_t kInit =
    20; // then Deinit, Open, Close, Read, Write, Seek, Control, PowerUp, PowerDown
inline constexpr uint32_t kLibrary = 60;
inline constexpr uint32_t kId = 64;
inline constexpr uint32_t kPowerOn = 68;
inline constexpr uint32_t kPrefix = 72; // three UTF-16 units, no terminator
inline constexpr uint32_t kFlags = 78;  // u16
inline constexpr uint32_t kFsdData = 80;
inline constexpr uint32_t kReferences = 84;
inline constexpr uint32_t kSize = 88;
} // namespace device_os4
namespace device_os5 {
inline constexpr uint32_t kInit = 8; // then PreDeinit, Deinit, Open, PreClose, Close, Read, Write,
                                     // Seek, Control, PowerUp, PowerDown
inline constexpr uint32_t kLibrary = 60;
inline constexpr uint32_t kData = 64;
inline constexpr uint32_t kFlags = 68; // u16
inline constexpr uint32_t kReferences = 72;
inline constexpr uint32_t kParent = 76;
inline constexpr uint32_t kPrefixName = 84; // four string pointers: prefix, device, bus, key
inline constexpr uint32_t kDeviceName = 88;
inline constexpr uint32_t kBusName = 92;
inline constexpr uint32_t kDeviceKey = 96;
inline constexpr uint32_t kActivateId = 100;
inline constexpr uint32_t kSize = 104;
} // namespace device_os5
namespace driver_library {
inline constexpr uint32_t kName = 8; // UTF-16 DLL name
inline constexpr uint32_t kSize = 16;
} // namespace driver_library

// Debug-zone record: module name text[32], 16 zone names text[32], u32 mask.
namespace debug_zones {
inline constexpr uint32_t kName = 0;
inline constexpr uint32_t kZoneNames = 64;
inline constexpr uint32_t kMask = 1088;
inline constexpr uint32_t kSize = 1092;
} // namespace debug_zones

// Heap in a process's slot (the emulator's own layout; tool-help reads it):
// a header, then `blockCount` blocks back to back, each a block header
// followed by its data.
namespace heap {
inline constexpr uint32_t kSignature = 0; // 'HEAP'
inline constexpr uint32_t kFlags = 4;     // 1: the process's default heap
inline constexpr uint32_t kNext = 8;      // next heap of the process (absolute), 0 at the end
inline constexpr uint32_t kBlockCount = 12;
inline constexpr uint32_t kFirstBlock = 16; // absolute
inline constexpr uint32_t kOwner = 20;      // process id
inline constexpr uint32_t kRegionSize = 24;
inline constexpr uint32_t kHeaderSize = 32;
inline constexpr uint32_t kSignatureValue = 0x50414548;
inline constexpr uint32_t kDefaultHeap = 1;
} // namespace heap
namespace heap_block {
inline constexpr uint32_t kSize = 0;  // data bytes
inline constexpr uint32_t kFlags = 4; // 1 fixed, 2 free, 4 moveable, 8 decommitted, 16 big block
inline constexpr uint32_t kLockCount = 8;
inline constexpr uint32_t kHandle = 12; // moveable: its handle; otherwise the data address
inline constexpr uint32_t kHeaderSize = 16;
} // namespace heap_block

} // namespace kinglet::emulator::kernel_layout
