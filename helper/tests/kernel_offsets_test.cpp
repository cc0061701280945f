// The helper's own kernel offsets against the emulator's kernel layout, name
// by name: every offset the helper declares has the same name and the same
// value in the emulator's table.
#include "kernel_offsets.h"
#include "kinglet/emulator/kernel/kernel_layout.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <string_view>

namespace {

namespace helper = kinglet::helper::layout;
namespace emulator = kinglet::emulator::kernel_layout;

// One row of the comparison: the spelling of a constant and its value on each side. Both values
// are held as uint32_t, so constants of different integer types can share the table, and brace
// initialisation refuses at compile time a constant that does not fit, such as a negative one.
struct SameField {
    std::string_view name;
    uint32_t helper;
    uint32_t emulator;
};

// Pastes one name behind both namespace aliases and keeps its spelling for the failure message.
// KINGLET_SAME(thread::kId) becomes a row of "thread::kId", helper::thread::kId and
// emulator::thread::kId. A name that either layout lacks stops the build, so the test below only
// has to check the values. Members work as well: kModuleOs4.next is pasted as
// helper::kModuleOs4.next.
#define KINGLET_SAME(field)                                                                        \
    SameField {                                                                                    \
#field, helper::field, emulator::field                                                     \
    }

// The rows are written by hand, so a new helper offset is compared only once it is added here; the
// array size follows from the list. Both module layouts, kModuleOs4 and kModuleOs5, are compared
// in every run, whatever profiles other tests boot. Because of constexpr, each entry must be a
// compile-time constant on both sides.
constexpr SameField kFields[] = {
    KINGLET_SAME(kSystemHandles),
    KINGLET_SAME(kCurrentProcess),
    KINGLET_SAME(kHandleBase),
    KINGLET_SAME(kProcessTable),
    KINGLET_SAME(kModuleListHead),
    KINGLET_SAME(kPageTable),
    KINGLET_SAME(kProcessTableEntries),
    KINGLET_SAME(handle::kNext),
    KINGLET_SAME(handle::kValue),
    KINGLET_SAME(handle::kAccessLock),
    KINGLET_SAME(handle::kReference),
    KINGLET_SAME(handle::kClass),
    KINGLET_SAME(handle::kObject),
    KINGLET_SAME(handle::kInfo),
    KINGLET_SAME(handle::kValueMask),
    KINGLET_SAME(class_record::kTag),
    KINGLET_SAME(class_record::kType),
    KINGLET_SAME(kTypeThread),
    KINGLET_SAME(kTypeProcess),
    KINGLET_SAME(kTypeEvent),
    KINGLET_SAME(kTypeMutex),
    KINGLET_SAME(kTypeApiSet),
    KINGLET_SAME(kTypeSocket),
    KINGLET_SAME(kTypeSemaphore),
    KINGLET_SAME(kTypeFileMapping),
    KINGLET_SAME(process::kSlot),
    KINGLET_SAME(process::kDebugActive),
    KINGLET_SAME(process::kTrust),
    KINGLET_SAME(process::kId),
    KINGLET_SAME(process::kMemoryBase),
    KINGLET_SAME(process::kFirstThread),
    KINGLET_SAME(process::kAccessKey),
    KINGLET_SAME(process::kImageBase),
    KINGLET_SAME(process::kName),
    KINGLET_SAME(process::kTlsLow),
    KINGLET_SAME(process::kTlsHigh),
    KINGLET_SAME(process::kDebugZones),
    KINGLET_SAME(process::kMainThread),
    KINGLET_SAME(process::kCommandLine),
    KINGLET_SAME(process::kFileType),
    KINGLET_SAME(process::kImageSummary),
    KINGLET_SAME(process::kVirtualSize),
    KINGLET_SAME(image_summary::kSize),
    KINGLET_SAME(thread::kInfo),
    KINGLET_SAME(thread::kSuspendCount),
    KINGLET_SAME(thread::kWaitState),
    KINGLET_SAME(thread::kNext),
    KINGLET_SAME(thread::kOwner),
    KINGLET_SAME(thread::kStackBase),
    KINGLET_SAME(thread::kStackSize),
    KINGLET_SAME(thread::kTls),
    KINGLET_SAME(thread::kTlsSecure),
    KINGLET_SAME(thread::kTlsNonSecure),
    KINGLET_SAME(thread::kLastError),
    KINGLET_SAME(thread::kId),
    KINGLET_SAME(thread::kCreationTime),
    KINGLET_SAME(thread::kStartAddress),
    KINGLET_SAME(thread::kContext),
    KINGLET_SAME(thread::kContextSize),
    KINGLET_SAME(thread::kKernelTime),
    KINGLET_SAME(thread::kUserTime),
    KINGLET_SAME(kModuleOs4.next),
    KINGLET_SAME(kModuleOs4.name),
    KINGLET_SAME(kModuleOs4.base),
    KINGLET_SAME(kModuleOs4.entryPoint),
    KINGLET_SAME(kModuleOs4.fileType),
    KINGLET_SAME(kModuleOs4.imageSummary),
    KINGLET_SAME(kModuleOs4.virtualSize),
    KINGLET_SAME(kModuleOs5.next),
    KINGLET_SAME(kModuleOs5.name),
    KINGLET_SAME(kModuleOs5.base),
    KINGLET_SAME(kModuleOs5.entryPoint),
    KINGLET_SAME(kModuleOs5.fileType),
    KINGLET_SAME(kModuleOs5.imageSummary),
    KINGLET_SAME(kModuleOs5.virtualSize),
    KINGLET_SAME(kNameText),
    KINGLET_SAME(event::kFlags),
    KINGLET_SAME(event::kName),
    KINGLET_SAME(event::kData),
    KINGLET_SAME(mutex::kListed),
    KINGLET_SAME(mutex::kListedPrio),
    KINGLET_SAME(mutex::kLockCount),
    KINGLET_SAME(mutex::kOwner),
    KINGLET_SAME(mutex::kName),
    KINGLET_SAME(semaphore::kCount),
    KINGLET_SAME(semaphore::kMaximum),
    KINGLET_SAME(semaphore::kPending),
    KINGLET_SAME(semaphore::kName),
    KINGLET_SAME(file_mapping::kFile),
    KINGLET_SAME(file_mapping::kBase),
    KINGLET_SAME(file_mapping::kName),
    KINGLET_SAME(file_mapping::kDirtyCount),
    KINGLET_SAME(file_mapping::kFlags),
    KINGLET_SAME(socket::kFamily),
    KINGLET_SAME(socket::kType),
    KINGLET_SAME(socket::kProtocol),
    KINGLET_SAME(socket::kExtra1),
    KINGLET_SAME(socket::kExtra2),
    KINGLET_SAME(socket::kExtra3),
    KINGLET_SAME(socket::kExtra4),
    KINGLET_SAME(critical_section::kUserSection),
    KINGLET_SAME(critical_section::kOwnerSlot),
    KINGLET_SAME(critical_section::kNext),
    KINGLET_SAME(file_object::kObjectId),
    KINGLET_SAME(open_device::kOpenData),
    KINGLET_SAME(open_device::kDevice),
    KINGLET_SAME(open_device::kOpenReferences),
    KINGLET_SAME(open_device::kKernelHandle),
    KINGLET_SAME(open_device::kOwnerProcess),
    KINGLET_SAME(device_os4::kIndex),
    KINGLET_SAME(device_os4::kLibrary),
    KINGLET_SAME(device_os4::kId),
    KINGLET_SAME(device_os4::kPowerOn),
    KINGLET_SAME(device_os4::kPrefix),
    KINGLET_SAME(device_os4::kFlags),
    KINGLET_SAME(device_os4::kFsdData),
    KINGLET_SAME(device_os4::kReferences),
    KINGLET_SAME(device_os5::kInit),
    KINGLET_SAME(device_os5::kLibrary),
    KINGLET_SAME(device_os5::kData),
    KINGLET_SAME(device_os5::kFlags),
    KINGLET_SAME(device_os5::kReferences),
    KINGLET_SAME(device_os5::kParent),
    KINGLET_SAME(device_os5::kPrefixName),
    KINGLET_SAME(device_os5::kActivateId),
    KINGLET_SAME(driver_library::kName),
};

#undef KINGLET_SAME

// Uses EXPECT_EQ rather than ASSERT_EQ so that one run reports every row that differs instead of
// stopping at the first. The row's name is streamed into the message because the two numbers alone
// would not tell which field is off. No device is booted; this compares constants only.
TEST(KernelOffsets, EveryHelperOffsetMatchesTheEmulatorsLayout) {
    for (const SameField& field : kFields) {
        EXPECT_EQ(field.helper, field.emulator) << field.name;
    }
}

// The handle walk's critical-section filter must not collide with a kernel type.
TEST(KernelOffsets, CriticalSectionFilterIsNoKernelType) {
    // The types are listed by hand, so a type added to the emulator's layout has to be added here
    // too. The filter shares a field with them: a handle walk takes the wanted type in the upper
    // half of its flags, as in 1 | (254u << 16), and one number with two meanings would make such
    // a walk ambiguous.
    for (uint32_t type :
         {emulator::kTypeThread, emulator::kTypeProcess, emulator::kTypeEvent, emulator::kTypeMutex,
          emulator::kTypeApiSet, emulator::kTypeFile, emulator::kTypeSocket,
          emulator::kTypeSemaphore, emulator::kTypeFileMapping}) {
        // The braces make a temporary of the loop variable's type, so the comparison has equal
        // types on both sides and does not bind a reference to the constant itself.
        EXPECT_NE(type, uint32_t{helper::kTypeCriticalSection});
    }
}

} // namespace
