// The request operations: one per command the desktop sends, each on the link
// of the active document (GetLink). Every operation checks IsConnected first
// and fails (false, 0 or nothing) when there is no connected link; unless said
// otherwise it returns true exactly when its request was written whole and its
// reply read whole. A failed or short transfer has closed the link.
//
// Records are passed as the bytes that travel on the wire; read them with the
// protocol library's record views.
#pragma once

#include "kinglet/platman/status.h"
#include "kinglet/protocol/device_records.h"
#include "kinglet/protocol/heap_record.h"
#include "kinglet/protocol/memory_records.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace kinglet::link {

class CDeviceLink;

// Writes the 12-byte header and then the payload (when both pointer and
// length are nonzero). Refuses, without writing, commands whose group is above
// the end-of-session group. False on any failed or short write.
bool SendRequest(CDeviceLink* link, uint32_t command, uint32_t param, const void* payload,
                 uint32_t payloadLength);
// SendRequest, then reads exactly replyLength bytes into reply.
bool TransactRequest(CDeviceLink* link, uint32_t command, void* reply, uint32_t replyLength,
                     uint32_t param, const void* payload, uint32_t payloadLength);

// Sizes of the records the operations below fill.
inline constexpr size_t kSystemInfoSize = protocol::DeviceInfoLayout::kSize;
inline constexpr size_t kCallFrameSize = protocol::CallFrameLayout::kSize;
inline constexpr size_t kInputEventSize = protocol::InputEventLayout::kSize;
inline constexpr size_t kDebugZoneRecordSize = protocol::DebugZoneLayout::kSize;
inline constexpr size_t kModuleInfoSize = protocol::ModuleInfoLayout::kSize;

// Limits on what a device may announce before the desktop allocates for it.
// An honest device stays far below them; a larger count fails the exchange
// and closes the link.
inline constexpr uint32_t kMaxNetworkBlockSize = 1u << 20;
inline constexpr uint32_t kMaxRegistryChunkSize = 1u << 20;
inline constexpr size_t kMaxRegistryExportSize = size_t{256} << 20;
inline constexpr uint32_t kMaxCaptureSize = 64u << 20;

// --- system, registry, board ---------------------------------------------------
bool DevGetSystemInfo(std::span<std::byte, kSystemInfoSize> record);

struct NetworkInfo {
    std::vector<std::byte> adapters;   // the device's adapter list, as sent
    std::vector<std::byte> parameters; // the device's network parameters, as sent
};
// True whenever the link was connected; a block that failed to arrive stays empty.
bool DevGetNetworkInfo(NetworkInfo& info);

bool DevFlushRegistry();
bool DevImportRegistry(const void* text, uint32_t byteCount);
// The file's bytes as DevImportRegistry; false when it cannot be read.
bool DevImportRegistryFile(const std::filesystem::path& path);
// Appends the exported UTF-16 text to `text`. True whenever the link was
// connected; when the link broke (or the device announced an oversized chunk,
// which closes it) the text holds what arrived before.
bool DevExportRegistry(uint32_t rootKey, std::u16string_view keyPath, std::vector<std::byte>& text);

bool DevDeviceControl(uint8_t control, uint8_t on);
bool DevSetPowerState(uint32_t powerState, uint32_t options);
// Reads (read set) or writes the board variables record, buffer.size() bytes.
bool DevDeviceVariables(bool read, std::span<std::byte> buffer);
bool DevActivateDriver(std::u16string_view registryKey);
bool DevDeactivateDriver(uint32_t deviceHandle);
// The bitmap file of the device's screen; nothing on any failure.
std::optional<std::vector<std::byte>> DevCaptureScreen();
// Kind 0 boot loader, 1 kernel. True when every image byte was written.
bool DevUpgradeImage(uint32_t kind, const void* image, uint32_t byteCount);

// --- processes, threads, modules, windows ------------------------------------
bool DevTerminateProcess(uint32_t processId);
// Process 0: every heap of the device.
bool DevCompactHeaps(uint32_t processId);
// Starts a program; a device error is shown as its message text. True when
// the exchange succeeded, whatever the device answered.
bool DevCreateProcess(std::u16string_view path, std::optional<std::u16string_view> arguments,
                      uint32_t creationFlags);
// The same without a message: the device's error code (0 when the program
// started), or nothing when the exchange failed.
std::optional<uint32_t> DevCreateProcessError(std::u16string_view path,
                                              std::optional<std::u16string_view> arguments,
                                              uint32_t creationFlags);
// Frame records into `frames` (at least maxFrames records long). Returns the
// number of frames, 0 on failure or when the device sent more than asked.
uint32_t DevGetCallStack(uint32_t threadId, uint32_t maxFrames, std::span<std::byte> frames);
bool DevTerminateThread(uint32_t threadId);
bool DevSuspendThread(uint32_t threadId);
bool DevResumeThread(uint32_t threadId);
bool DevSetThreadPriority(uint32_t threadId, uint32_t priority);
bool DevLoadModule(uint32_t processId, std::u16string_view libraryName);
bool DevUnloadModule(uint32_t processId, uint32_t moduleHandle);
bool DevBringWindowToTop(uint32_t window);
bool DevPostMessage(uint32_t window, uint32_t message, uint32_t wParam, uint32_t lParam);
bool DevGetModuleName(uint32_t address, std::span<std::byte> name);
bool DevGetModuleInfo(uint32_t address, std::span<std::byte, kModuleInfoSize> record);

// --- input simulation --------------------------------------------------------
// After DevStartInputSimulation the stream carries only input event records
// until one whose type is neither 0 nor 1 (the keyboard tool sends type 100).
bool DevStartInputSimulation();
platman::Status DevSendInputRecord(std::span<const std::byte, kInputEventSize> record);
platman::Status DevSendKey(uint16_t virtualKey, uint16_t scanCode, bool keyUp);
// The wheel delta is sign-extended from its low 16 bits.
platman::Status DevSendMouse(uint32_t flags, int32_t dx, int32_t dy, uint32_t wheelDelta);

// --- debug zones -------------------------------------------------------------
// Target: a process id when byProcess, else a module handle. The mask
// 0xFFFFFFFF is the query and is refused here.
bool DevSetDebugZones(uint32_t zoneMask, uint32_t target, bool byProcess);
// False when the device reports a failed query: its error code becomes the
// last error (GetLastError) and the record's mask field is cleared.
bool DevQueryDebugZones(uint32_t target, bool byProcess,
                        std::span<std::byte, kDebugZoneRecordSize> record);

// --- memory and files --------------------------------------------------------
// byteCount bytes of physical memory; nothing on any failure.
std::optional<std::vector<std::byte>> DevReadPhysical(uint32_t physicalAddress, uint32_t byteCount);
// Physical page addresses of the range. On entry capacity is the room in
// pages; on success it becomes the count. When the device has more pages than
// fit, the first capacity entries are filled, the last error is 8 (not enough
// memory) and the result is false.
bool DevGetPhysicalPages(uint32_t address, uint32_t byteCount, uint32_t* pages, uint32_t& capacity);
// Up to byteCount bytes of the process's memory; bytesRead (optional) gets the count.
bool DevReadMemory(uint32_t processId, uint32_t address, void* buffer, uint32_t byteCount,
                   uint32_t* bytesRead);
// Mode 2 names, 4 folders, 8 device names; any other mode sends nothing.
// True when at least one record arrived.
bool DevFindFiles(std::u16string_view pattern, std::optional<std::u16string_view> folder,
                  bool recurse, uint32_t mode, std::vector<protocol::FindRecord>& records);

} // namespace kinglet::link
