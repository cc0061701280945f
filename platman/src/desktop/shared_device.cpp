#include "desktop/shared_device.h"

#include "desktop/process_file.h"
#include "kinglet/platman/connection_service.h"

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <signal.h>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace kinglet::platman {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

constexpr milliseconds kStartTimeout{20000};
constexpr milliseconds kStopTimeout{5000};
// A wait looks again after 1 ms, then twice as long each time up to 4 ms: an
// emulator is usually ready within a few tens of milliseconds, and a command
// that started it should not sleep long past that (a look costs a few
// microseconds).
constexpr milliseconds kFirstPollPeriod{1};
constexpr milliseconds kPollPeriod{4};

// Holds the home's lock file for as long as it lives.
class HomeLock {
public:
    explicit HomeLock(const fs::path& home) {
        std::error_code ignored;
        fs::create_directories(home, ignored);
        ::chmod(home.c_str(), 0700);
        // Owner-only and close-on-exec: a started emulator that kept this descriptor would go on
        // holding the lock after this program let go of it.
        m_fd = ::open((home / "lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        // Blocks until the other holder is done. A failure leaves the descriptor at -1, so callers
        // must ask held() before touching the home.
        if (m_fd >= 0 && ::flock(m_fd, LOCK_EX) != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~HomeLock() {
        if (m_fd >= 0)
            ::close(m_fd); // releases the lock
    }
    bool held() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

// The process is this user's and runs an emulator of this home (its command
// line names the home): a process id that was reused, or a zombie, does not.
bool RunsInHome(pid_t pid, const fs::path& home) {
    struct stat process {};
    if (pid <= 0 || ::stat(("/proc/" + std::to_string(pid)).c_str(), &process) != 0 ||
        process.st_uid != ::geteuid())
        return false;
    return ProcessFile(pid, "cmdline").find(home.string() + "/") != std::string::npos;
}

// The process exists and has not ended (a zombie has).
bool Alive(pid_t pid) {
    const std::string stat = ProcessFile(pid, "stat");
    const size_t name = stat.rfind(')');
    return name != std::string::npos && name + 2 < stat.size() && stat[name + 2] != 'Z' &&
           stat[name + 2] != 'X';
}

bool WaitUntil(milliseconds timeout, const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    milliseconds period = kFirstPollPeriod;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(period);
        period = std::min(2 * period, kPollPeriod);
    }
    return true;
}

// Starts the program in a session of its own, not a child of this process
// (so that it outlives it), with no terminal, its output in the log file.
// The started process's id, or 0.
pid_t SpawnDetached(const std::vector<std::string>& arguments, const fs::path& logPath) {
    // Filled before the fork, because a child forked from a program with several threads should
    // not allocate memory. The pointers borrow from the arguments, which outlive the call.
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const int log = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int nothing = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    // Brings back the emulator's process id, since this process only learns the id of the child in
    // between.
    int pidPipe[2];
    if (log < 0 || nothing < 0 || ::pipe2(pidPipe, O_CLOEXEC) != 0) {
        for (int fd : {log, nothing})
            if (fd >= 0)
                ::close(fd);
        return 0;
    }
    const pid_t middle = ::fork();
    if (middle == 0) {
        ::setsid();
        // The second fork leaves the emulator without a parent once the middle process exits, and
        // not a session leader, so it cannot gain a controlling terminal. A failed execv is not
        // reported here: Start sees the process end.
        const pid_t device = ::fork();
        if (device == 0) {
            ::dup2(nothing, STDIN_FILENO);
            ::dup2(log, STDOUT_FILENO);
            ::dup2(log, STDERR_FILENO);
            ::close_range(3, ~0u, 0);
            ::signal(SIGPIPE, SIG_DFL);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        // A failed fork gives -1, which is sent as 0 so that the caller has a single value for
        // "not started".
        const pid_t sent = device > 0 ? device : 0;
        (void)!::write(pidPipe[1], &sent, sizeof sent);
        ::_exit(0);
    }
    ::close(pidPipe[1]);
    ::close(log);
    ::close(nothing);
    // This side's write end is closed by now, so if the middle process dies without writing, the
    // read ends instead of hanging. The waitpid then keeps that process from staying a zombie.
    pid_t device = 0;
    if (middle > 0) {
        if (::read(pidPipe[0], &device, sizeof device) != sizeof device)
            device = 0;
        ::waitpid(middle, nullptr, 0);
    }
    ::close(pidPipe[0]);
    return device;
}

std::string ReadFirstLine(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

} // namespace

std::string HomeFolderName(const std::string& deviceName) {
    std::string plain;
    bool changed = deviceName.empty();
    for (char c : deviceName) {
        // A leading dot is replaced too, so no name becomes "." or "..". "Board-1.2" stays as it
        // is, while "a/b" becomes "a_b" plus a hash, which keeps it apart from a device really
        // called "a_b".
        const bool kept = std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' ||
                          (c == '.' && !plain.empty());
        plain += kept ? c : '_';
        changed |= !kept;
    }
    if (!changed)
        return plain;
    std::ostringstream hashed;
    hashed << plain << '-' << std::hex << (std::hash<std::string>{}(deviceName)&0xFFFFFFFFu);
    return hashed.str();
}

SharedDevice::SharedDevice(const fs::path& stateFolder, const std::string& deviceName)
    : m_home(stateFolder / "devices" / HomeFolderName(deviceName)) {}

pid_t SharedDevice::FindStarting() {
    std::ifstream in(m_home / "starting");
    long pid = 0;
    return (in >> pid) && RunsInHome(static_cast<pid_t>(pid), m_home) ? static_cast<pid_t>(pid) : 0;
}

bool SharedDevice::FindRunning(Found* found) {
    std::ifstream in(m_home / "address");
    std::string address;
    long pid = 0;
    // The output may be partly filled even when this returns false, so its fields count only on
    // success.
    if (!(in >> address >> pid) || !ParseEndpoint(address, &found->endpoint))
        return false;
    found->pid = static_cast<pid_t>(pid);
    found->address = address;
    // The address file can outlast a crashed emulator, so its word alone is not enough.
    return RunsInHome(found->pid, m_home);
}

Status SharedDevice::Start(const fs::path& emulator, const std::string& profile,
                           unsigned idleMinutes, Found* found, std::string* error) {
    std::error_code ignored;
    fs::remove(m_home / "address", ignored);
    { std::ofstream(m_home / "profile", std::ios::trunc) << profile << '\n'; }
    const fs::path logPath = m_home / "emulator.log";
    const pid_t pid = SpawnDetached(
        {emulator.string(), "--profile", profile, "--state-dir", (m_home / "storage").string(),
         "--listen", "127.0.0.1:0", "--token-file", (m_home / "token").string(), "--address-file",
         (m_home / "address").string(), "--idle-exit", std::to_string(idleMinutes * 60u)},
        logPath);
    // Until it answers, the device is known by the process that boots it: a
    // stop ends it, and another program waits for it rather than starting a
    // second emulator on the same storage, should this program end meanwhile.
    if (pid > 0)
        std::ofstream(m_home / "starting", std::ios::trunc) << pid << '\n';
    const bool up = pid > 0 &&
                    WaitUntil(kStartTimeout, [&] { return FindRunning(found) || !Alive(pid); }) &&
                    found->pid == pid;
    fs::remove(m_home / "starting", ignored);
    if (up)
        return kOk;
    if (RunsInHome(pid, m_home))
        ::kill(pid, SIGKILL); // never answered in time
    if (error) {
        std::ifstream log(logPath);
        std::string said((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
        *error = "kinglet-emulator --profile " + profile + " did not start: " + said +
                 " (its log: " + logPath.string() + ")";
    }
    return kUnreachable;
}

Status SharedDevice::Ensure(const fs::path& emulator, const std::string& profile,
                            unsigned idleMinutes, RunningEmulator* running, std::string* error) {
    HomeLock lock(m_home);
    if (!lock.held())
        return kAccessDenied;
    Found found;
    if (const pid_t booting = FindStarting(); booting && !FindRunning(&found)) {
        // Started by a program that ended before the device answered.
        WaitUntil(kStartTimeout, [&] { return FindRunning(&found) || !Alive(booting); });
    }
    if (FindRunning(&found) && ReadFirstLine(m_home / "profile") != profile) {
        // The store now names another profile for this device.
        if (Status status = StopLocked(error); Failed(status))
            return status;
    }
    if (!FindRunning(&found)) {
        if (Status status = StopLocked(error); Failed(status)) // one that never answered
            return status;
        if (Status status = Start(emulator, profile, idleMinutes, &found, error); Failed(status))
            return status;
    }
    running->endpoint = found.endpoint;
    return LoadOrCreateToken(m_home / "token", &running->token);
}

void SharedDevice::Query(BuiltInDeviceState* state) {
    state->home = m_home;
    Found found;
    state->running = FindRunning(&found);
    state->processId = state->running ? found.pid : 0;
    state->address = state->running ? found.address : "";
    if (state->running)
        state->profile = ReadFirstLine(m_home / "profile");
}

Status SharedDevice::StopLocked(std::string* error) {
    // The device that answers, and one still booting for a program that ended.
    std::vector<pid_t> emulators;
    if (Found found; FindRunning(&found))
        emulators.push_back(found.pid);
    if (const pid_t booting = FindStarting();
        booting && std::find(emulators.begin(), emulators.end(), booting) == emulators.end())
        emulators.push_back(booting);
    for (const pid_t pid : emulators) {
        ::kill(pid, SIGTERM);
        if (!WaitUntil(kStopTimeout, [&] { return !RunsInHome(pid, m_home); })) {
            ::kill(pid, SIGKILL);
            if (!WaitUntil(kStopTimeout, [&] { return !RunsInHome(pid, m_home); })) {
                if (error)
                    *error = "the emulator (process " + std::to_string(pid) + ") does not end";
                return kFail;
            }
        }
    }
    std::error_code ignored;
    fs::remove(m_home / "address", ignored);
    fs::remove(m_home / "starting", ignored);
    return kOk;
}

Status SharedDevice::Stop(std::string* error) {
    HomeLock lock(m_home);
    if (!lock.held())
        return kAccessDenied;
    return StopLocked(error);
}

Status SharedDevice::Reset(std::string* error) {
    HomeLock lock(m_home);
    if (!lock.held())
        return kAccessDenied;
    if (Status status = StopLocked(error); Failed(status))
        return status;
    std::error_code failed;
    // Done only after the stop, as the emulator works in this folder. A folder that does not exist
    // is no error, and the token stays, so clients keep their access.
    fs::remove_all(m_home / "storage", failed);
    if (failed) {
        if (error)
            *error = "cannot remove " + (m_home / "storage").string() + ": " + failed.message();
        return kAccessDenied;
    }
    return kOk;
}

Status SharedDevice::PowerOn(std::string* error) {
    HomeLock lock(m_home);
    if (!lock.held())
        return kAccessDenied;
    Found found;
    if (!FindRunning(&found)) {
        if (error)
            *error = "the device is not running";
        return kUnreachable;
    }
    return ::kill(found.pid, kPowerButtonSignal) == 0 ? kOk : kAccessDenied;
}

} // namespace kinglet::platman
