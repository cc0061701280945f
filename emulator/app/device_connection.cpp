/*
 * Answers a desktop connection's requests from the emulated device: its system information,
 * whether it is on, and the lookup, storing and launching of files. Device paths are resolved
 * through the object store, while StoreFile writes to the host file that the store names for a
 * path. Results go back as platform manager statuses, with Win32 error codes converted on the way.
 */
#include "device_connection.h"

#include <atomic>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <system_error>

namespace kinglet::emulator {
namespace {

// The processor as the device's system information reports it.
platman::DeviceInformation ProcessorOf(const Profile& profile) {
    platman::DeviceInformation info;
    // Any processor name other than "x86" takes the second set of values.
    if (profile.processor == "x86") {
        info.processorArchitecture = 0;
        info.processorType = 586;
        info.processorLevel = 5;
    } else {
        info.processorArchitecture = 5;
        info.processorType = 2577;
        info.processorLevel = 4;
    }
    info.osMajor = static_cast<uint16_t>(profile.osMajor);
    info.osMinor = static_cast<uint16_t>(profile.osMinor);
    return info;
}

// Sets a host file's modification time from a 100 ns file time since 1601.
bool SetLastWriteTime(const std::filesystem::path& file, uint64_t fileTime) {
    constexpr uint64_t kSecondsFrom1601To1970 = 11644473600ull;
    uint64_t seconds = fileTime / 10000000ull;
    // A time before 1970 is refused, because the unsigned subtraction below would wrap.
    if (seconds < kSecondsFrom1601To1970)
        return false;
    timespec times[2];
    times[0].tv_sec = 0;
    // UTIME_OMIT leaves the access time as it is.
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = static_cast<time_t>(seconds - kSecondsFrom1601To1970);
    // The remainder below one second is in 100 ns units: 2345678 becomes 234567800 ns.
    times[1].tv_nsec = static_cast<long>(fileTime % 10000000ull) * 100;
    return ::utimensat(AT_FDCWD, file.c_str(), times, 0) == 0;
}

} // namespace

DeviceConnection::DeviceConnection(const Profile& profile, ObjectStore& store, PowerManager& power,
                                   Launcher launcher)
    : m_profile(profile), m_store(store), m_power(power), m_launcher(std::move(launcher)) {}

platman::DeviceInformation DeviceConnection::Information() {
    return ProcessorOf(m_profile);
}

bool DeviceConnection::Reachable() {
    return m_power.state() == PowerState::On;
}

std::optional<platman::DeviceFileInformation>
DeviceConnection::FileInformation(const std::u16string& path) {
    auto entry = m_store.find(path);
    // A directory is answered like a missing file.
    if (!entry || entry->directory)
        return std::nullopt;
    platman::DeviceFileInformation info;
    // Joins the two 32-bit halves: high 1 and low 0 make 4 GB.
    info.size = (static_cast<uint64_t>(entry->data.sizeHigh) << 32) | entry->data.sizeLow;
    info.lastWriteTime = (static_cast<uint64_t>(entry->data.lastWriteTime.high) << 32) |
                         entry->data.lastWriteTime.low;
    info.attributes = entry->data.attributes;
    return info;
}

platman::Status DeviceConnection::StoreFile(const std::u16string& path,
                                            const std::filesystem::path& received,
                                            const platman::DeviceFileInformation& information,
                                            bool overwrite) {
    // Without overwrite, an existing directory of that name refuses the file too.
    if (!overwrite && m_store.find(path))
        return platman::kFileExists;
    // A nonzero result is a Win32 error; on 0 hostPath is used as the target.
    std::filesystem::path hostPath;
    if (uint32_t error = m_store.hostPathForWrite(path, false, hostPath))
        return platman::FromWin32(error);
    // The file is replaced whole (a copy beside it renamed over it): a program
    // that runs from the old file, or a launch of it by another desktop at the
    // same time, never sees a half-written file.
    static std::atomic<unsigned> copies{0};
    // The copy lies in the target's own folder, so the rename stays within one file system. The
    // atomic counter gives stores running at the same time different names.
    std::filesystem::path incoming = hostPath;
    incoming += ".incoming-" + std::to_string(++copies);
    std::error_code failed;
    std::filesystem::copy_file(received, incoming,
                               std::filesystem::copy_options::overwrite_existing, failed);
    if (!failed) {
        // Set before the rename, so the file appears under its final name with its time already in
        // place. The result is not checked: a time that cannot be set does not fail the store.
        SetLastWriteTime(incoming, information.lastWriteTime);
        std::filesystem::rename(incoming, hostPath, failed);
    }
    // Copy and rename report into the same error code, so either failure ends here. The partial
    // copy is removed, and an error from that removal does not replace the status returned.
    if (failed) {
        std::error_code ignored;
        std::filesystem::remove(incoming, ignored);
        return platman::kAccessDenied;
    }
    return platman::kOk;
}

platman::Status DeviceConnection::Launch(const std::u16string& path, uint32_t* processId) {
    auto entry = m_store.find(path);
    if (!entry)
        return platman::kFileNotFound;
    if (entry->directory)
        return platman::kAccessDenied;
    if (!m_launcher)
        return platman::FromWin32(50); // no loader in this build
    // The launcher gets the path recorded in the store's entry, not the caller's spelling, and
    // returns 0 or a Win32 error.
    uint32_t error = m_launcher(entry->devicePath, processId);
    return error ? platman::FromWin32(error) : platman::kOk;
}

} // namespace kinglet::emulator
