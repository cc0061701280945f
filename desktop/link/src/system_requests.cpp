// Requests about the device as a whole: system and network information, the
// registry, board controls, power, drivers, screen capture and flashing.
#include "kinglet/link/requests.h"
#include "kinglet/protocol/command_catalogue.h"
#include "link_io.h"

#include <algorithm>
#include <fstream>
#include <iterator>

namespace kinglet::link {

using namespace detail;
using namespace protocol;

namespace {

// Starting size of the buffer in DevExportRegistry, which grows when a larger chunk arrives.
constexpr uint32_t kRegistryWorkBufferSize = 4096;

// One counted block of the network reply: u32 n, then n bytes. Nothing is
// stored when the block fails to arrive. False when the exchange cannot go on.
bool ReadNetworkBlock(CDeviceLink* link, std::vector<std::byte>& block) {
    const auto count = ReadCount(link, kMaxNetworkBlockSize);
    if (!count)
        return false;
    // An empty block counts as success and leaves the caller's vector as it was, without clearing
    // it.
    if (*count == 0)
        return true;
    std::vector<std::byte> bytes(*count);
    if (!ReadExact(link, bytes.data(), *count))
        return false;
    block = std::move(bytes);
    return true;
}

} // namespace

bool DevGetSystemInfo(std::span<std::byte, kSystemInfoSize> record) {
    CDeviceLink* link = ConnectedLink();
    return link && SendRequest(link, CMD_GET_SYSTEM_INFO, 0, nullptr, 0) &&
           ReadExact(link, record.data(), kSystemInfoSize);
}

// Returns true whenever there is a link, even if no block arrived, so the caller has to look at
// the vectors. The parameters are read only after the adapters came through, because the second
// block follows the first in the stream.
bool DevGetNetworkInfo(NetworkInfo& info) {
    CDeviceLink* link = ConnectedLink();
    if (!link)
        return false;
    if (SendRequest(link, CMD_GET_NETWORK_INFO, 0, nullptr, 0) &&
        ReadNetworkBlock(link, info.adapters))
        ReadNetworkBlock(link, info.parameters);
    return true;
}

bool DevFlushRegistry() {
    return Notify(CMD_FLUSH_REGISTRY, 0);
}

// The length travels as the header's parameter and the payload length is 0; the text follows the
// header as raw bytes. With byteCount 0 nothing is written after the header and text is not
// touched.
bool DevImportRegistry(const void* text, uint32_t byteCount) {
    CDeviceLink* link = ConnectedLink();
    return link && SendRequest(link, CMD_IMPORT_REGISTRY, byteCount, nullptr, 0) &&
           (byteCount == 0 || WriteExact(link, text, byteCount));
}

// Loads the whole file before anything is sent, so a file that cannot be read costs no traffic.
// Binary mode keeps the line ends as they are.
bool DevImportRegistryFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return false;
    const std::vector<char> text{std::istreambuf_iterator<char>(file),
                                 std::istreambuf_iterator<char>()};
    // The protocol carries the length in 32 bits, and the cast below would cut a larger one.
    if (file.bad() || text.size() > UINT32_MAX)
        return false;
    return DevImportRegistry(text.data(), static_cast<uint32_t>(text.size()));
}

// Appends to text without clearing it. False means only that there was no link: a failed send or a
// transfer that breaks off also returns true, with the chunks received so far.
bool DevExportRegistry(uint32_t rootKey, std::u16string_view keyPath,
                       std::vector<std::byte>& text) {
    CDeviceLink* link = ConnectedLink();
    if (!link)
        return false;
    Payload payload;
    payload.Text(keyPath);
    if (!SendRequest(link, CMD_EXPORT_REGISTRY, rootKey, payload.data(), payload.size()))
        return true;
    std::vector<std::byte> work(kRegistryWorkBufferSize);
    size_t exported = 0;
    for (;;) {
        // The limit shrinks as the export grows, so the total stays within kMaxRegistryExportSize
        // and the subtraction does not wrap.
        const auto count = ReadCount(
            link, std::min<uint64_t>(kMaxRegistryChunkSize, kMaxRegistryExportSize - exported));
        if (!count || *count == 0)
            break;
        // The buffer only grows and may be longer than the current chunk, which is why the insert
        // below stops at the count and not at the buffer's end.
        if (*count > work.size())
            work.resize(*count);
        if (!ReadExact(link, work.data(), *count))
            break;
        text.insert(text.end(), work.begin(), work.begin() + *count);
        exported += *count;
    }
    return true;
}

// Packs the control into the upper 16 bits and the switch value into the lower: control 3 with on
// 1 gives 0x00030001.
bool DevDeviceControl(uint8_t control, uint8_t on) {
    return Notify(CMD_DEVICE_CONTROL, uint32_t{control} * 65536 + on);
}

// Keeps the upper half of powerState and the lower half of options and drops the rest: 0x00120034
// with 0x00010005 gives 0x00120005.
bool DevSetPowerState(uint32_t powerState, uint32_t options) {
    return Notify(CMD_SET_POWER_STATE, (powerState & 0xFFFF0000u) | (options & 0xFFFFu));
}

// One command serves both directions. Parameter 1 fills the buffer from the device, and parameter
// 0 sends the buffer as payload, where true means only that it was sent.
bool DevDeviceVariables(bool read, std::span<std::byte> buffer) {
    CDeviceLink* link = ConnectedLink();
    if (!link)
        return false;
    const auto size = static_cast<uint32_t>(buffer.size());
    if (read)
        return TransactRequest(link, CMD_DEVICE_VARIABLES, buffer.data(), size, 1, nullptr, 0);
    return SendRequest(link, CMD_DEVICE_VARIABLES, 0, buffer.data(), size);
}

// Shares its command with DevDeactivateDriver. Parameter 1 goes with a registry key as text,
// parameter 0 with a 32-bit handle.
bool DevActivateDriver(std::u16string_view registryKey) {
    return Notify(CMD_DRIVER_CONTROL, 1, Payload().Text(registryKey));
}

bool DevDeactivateDriver(uint32_t deviceHandle) {
    return Notify(CMD_DRIVER_CONTROL, 0, Payload().U32(deviceHandle));
}

// The device sends a size and then that many image bytes. A size of zero gives nullopt too, so a
// returned image is not empty.
std::optional<std::vector<std::byte>> DevCaptureScreen() {
    CDeviceLink* link = ConnectedLink();
    if (!link)
        return std::nullopt;
    if (!SendRequest(link, CMD_CAPTURE_SCREEN, 0, nullptr, 0))
        return std::nullopt;
    const auto size = ReadCount(link, kMaxCaptureSize);
    if (!size || *size == 0)
        return std::nullopt;
    std::vector<std::byte> image(*size);
    if (!ReadExact(link, image.data(), *size))
        return std::nullopt;
    return image;
}

// The header holds kind and a payload length of 0, and the image follows as raw bytes. No reply is
// read, so true says only that the bytes were written.
bool DevUpgradeImage(uint32_t kind, const void* image, uint32_t byteCount) {
    CDeviceLink* link = ConnectedLink();
    return link && SendRequest(link, CMD_UPGRADE_IMAGE, kind, nullptr, 0) &&
           (byteCount == 0 || WriteExact(link, image, byteCount));
}

} // namespace kinglet::link
