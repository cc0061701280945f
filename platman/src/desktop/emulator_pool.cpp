#include "desktop/emulator_pool.h"

#include "kinglet/host/user_folders.h"
#include "kinglet/platman/connection_service.h"

#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <nlohmann/json.hpp>
#include <poll.h>
#include <signal.h>
#include <sstream>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kinglet::platman {
namespace {

constexpr int kStartTimeoutMs = 20000;
constexpr char kListeningMark[] = "listening on ";
constexpr size_t kLogsKept = 20; // per profile

// Runs the program with its stdout on a pipe and its stderr (the device's log)
// in the log file; the read end of the pipe, or -1.
int SpawnWithOutput(const std::vector<std::string>& arguments, int logFile, pid_t* pid) {
    // Close-on-exec keeps the pipe out of other programs started meanwhile; a stray copy of the
    // write end would hold back end-of-file after the child has gone. The copy that dup2 places on
    // stdout does not inherit the flag, so the child keeps it across execv.
    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0)
        return -1;
    // The pointers lead into the caller's strings, and the list is built before the fork so that
    // the child need not allocate memory between fork and execv.
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    // Taken before the fork for the child to compare with. If the parent died before prctl took
    // effect, no death signal would come, but the child's parent id has changed and it exits by
    // itself.
    pid_t parent = ::getpid();
    pid_t child = ::fork();
    if (child == 0) {
        // The emulator must not outlive the desktop, even when the desktop crashes.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent)
            ::_exit(127);
        ::dup2(pipeEnds[1], STDOUT_FILENO);
        if (logFile >= 0)
            ::dup2(logFile, STDERR_FILENO);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(pipeEnds[1]);
    if (child < 0) {
        ::close(pipeEnds[0]);
        return -1;
    }
    *pid = child;
    return pipeEnds[0];
}

// Reads lines until one holds the listening mark; the text after it, or empty.
std::string AwaitListening(int fd, std::string* seen) {
    // The deadline is fixed once, so an emulator that keeps printing other lines cannot extend the
    // 20 seconds.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartTimeoutMs);
    std::string buffer;
    for (;;) {
        size_t newline;
        // A read may bring part of a line or several lines, so text collects in the buffer and is
        // examined one full line at a time. Lines without the mark go to seen, for the error
        // message.
        while ((newline = buffer.find('\n')) != std::string::npos) {
            std::string line = buffer.substr(0, newline);
            buffer.erase(0, newline + 1);
            size_t mark = line.find(kListeningMark);
            if (mark != std::string::npos)
                return line.substr(mark + sizeof kListeningMark - 1);
            *seen += line + "\n";
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd waiting{fd, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&waiting, 1, static_cast<int>(left.count())) <= 0)
            return {};
        char chunk[512];
        ssize_t got = ::read(fd, chunk, sizeof chunk);
        // End-of-file means that the child closed its output, usually by exiting, so there is no
        // point in waiting for the deadline.
        if (got <= 0)
            return {};
        buffer.append(chunk, static_cast<size_t>(got));
    }
}

std::string Trim(std::string text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.pop_back();
    return text;
}

} // namespace

EmulatorPool& EmulatorPool::Instance() {
    static EmulatorPool pool;
    return pool;
}

EmulatorPool::~EmulatorPool() {
    StopAll();
}

Status EmulatorPool::Ensure(const std::filesystem::path& emulator, const std::string& profile,
                            RunningEmulator* running, std::string* error) {
    // The lock is held while an emulator starts, so two callers asking for the same profile get
    // one process and the second waits for the first.
    std::lock_guard lock(m_mutex);
    auto found = m_children.find(profile);
    if (found != m_children.end()) {
        // Zero from waitpid means that the child is still running. Other results mean that it has
        // ended, and the call has then collected its exit status.
        if (::waitpid(found->second.pid, nullptr, WNOHANG) == 0) {
            *running = found->second.running;
            return kOk;
        }
        found->second.pid = -1; // exited: reaped above, start a new one
        // With the pid at -1, Stop sends no signal to a number the system may have given to
        // another process; it joins the drain thread and removes the folder.
        Stop(found->second);
        m_children.erase(found);
    }
    Child child;
    if (Status status = Start(emulator, profile, &child, error); Failed(status))
        return status;
    *running = child.running;
    m_children.emplace(profile, std::move(child));
    return kOk;
}

Status EmulatorPool::Start(const std::filesystem::path& emulator, const std::string& profile,
                           Child* child, std::string* error) {
    try {
        child->folder = host::OwnedTempFolder("kinglet-emulator-");
    } catch (const std::filesystem::filesystem_error& failure) {
        if (error)
            *error = failure.what();
        return kFail;
    }
    std::filesystem::path tokenFile = child->folder.Path() / "token";
    // The token file must exist before the spawn, because its path is passed to the emulator on
    // the command line.
    if (Status status = LoadOrCreateToken(tokenFile, &child->running.token); Failed(status)) {
        Stop(*child);
        return status;
    }
    // The device's log goes to a file of this instance in the user's state
    // folder, so that it never mixes with what the desktop program prints and
    // no other emulator overwrites it: <state>/logs/emulator-<profile>-XXXXXX.log.
    std::filesystem::path logPath;
    const int logFile =
        host::CreateInstanceFile(host::UserStateFolder() / "logs",
                                 "emulator-" + std::filesystem::path(profile).filename().string(),
                                 ".log", kLogsKept, &logPath);
    // Port 0 lets the system choose a free port, so several emulators can run side by side; the
    // real port is learned from the line the emulator prints.
    int output = SpawnWithOutput({emulator.string(), "--profile", profile, "--listen",
                                  "127.0.0.1:0", "--token-file", tokenFile.string()},
                                 logFile, &child->pid);
    if (output < 0) {
        if (logFile >= 0)
            ::close(logFile);
        Stop(*child);
        return kFail;
    }
    std::string seen;
    std::string address = Trim(AwaitListening(output, &seen));
    // A timeout or an early exit gives an empty address, which does not parse, so those failures
    // end here too, with the output seen so far in the message.
    if (!ParseEndpoint(address, &child->running.endpoint)) {
        ::close(output);
        if (logFile >= 0)
            ::close(logFile);
        if (error)
            *error = "kinglet-emulator --profile " + profile + " did not start: " + seen +
                     (logPath.empty() ? std::string() : " (its log: " + logPath.string() + ")");
        Stop(*child);
        return kUnreachable;
    }
    // The pipe has to be read for as long as the emulator lives, or it would block once the pipe
    // filled up. The thread takes over both descriptors and closes them when it ends.
    child->drain = std::thread([output, logFile] {
        char chunk[4096];
        ssize_t got;
        const int sink = logFile >= 0 ? logFile : STDERR_FILENO;
        while ((got = ::read(output, chunk, sizeof chunk)) > 0)
            if (::write(sink, chunk, static_cast<size_t>(got)) < 0)
                break;
        ::close(output);
        if (logFile >= 0)
            ::close(logFile);
    });
    return kOk;
}

void EmulatorPool::Stop(Child& child) {
    // The process must end before the join below: the drain thread leaves its loop at end-of-file,
    // which comes when the child's end of the pipe closes. The folder goes last, when the emulator
    // no longer uses it.
    if (child.pid > 0) {
        ::kill(child.pid, SIGTERM);
        int waited = 0;
        while (::waitpid(child.pid, nullptr, WNOHANG) == 0) {
            // 300 waits of 10 ms make the three seconds; after SIGKILL the blocking waitpid
            // collects the process so that no zombie remains.
            if (++waited == 300) { // three seconds
                ::kill(child.pid, SIGKILL);
                ::waitpid(child.pid, nullptr, 0);
                break;
            }
            ::usleep(10000);
        }
        child.pid = -1;
    }
    if (child.drain.joinable())
        child.drain.join();
    child.folder.Remove();
}

// Gives the recorded process id without checking that the process still runs; -1 means that the
// pool holds no child for the profile.
pid_t EmulatorPool::ProcessOf(const std::string& profile) {
    std::lock_guard lock(m_mutex);
    const auto found = m_children.find(profile);
    return found == m_children.end() ? -1 : found->second.pid;
}

Status EmulatorPool::PowerOn(const std::string& profile) {
    std::lock_guard lock(m_mutex);
    const auto found = m_children.find(profile);
    // A child of this program, not reaped yet: its process id is still its own.
    if (found == m_children.end() || found->second.pid <= 0)
        return kUnreachable;
    return ::kill(found->second.pid, kPowerButtonSignal) == 0 ? kOk : kAccessDenied;
}

void EmulatorPool::StopAll() {
    std::lock_guard lock(m_mutex);
    for (auto& [profile, child] : m_children)
        Stop(child);
    m_children.clear();
}

std::vector<ShippedProfile> ListShippedProfiles(const std::filesystem::path& emulator) {
    pid_t pid = -1;
    int output = SpawnWithOutput({emulator.string(), "--list-profiles"}, -1, &pid);
    if (output < 0)
        return {};
    std::string text;
    char chunk[4096];
    ssize_t got;
    // Output is read to the end before waitpid, since a child blocked on a full pipe would not
    // exit.
    while ((got = ::read(output, chunk, sizeof chunk)) > 0)
        text.append(chunk, static_cast<size_t>(got));
    ::close(output);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A program that could not be executed exits with 127 and so gives an empty list, as does one
    // killed by a signal.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {};
    return ParseProfileList(text, emulator.parent_path() / "profiles");
}

std::vector<ShippedProfile> ParseProfileList(const std::string& text,
                                             const std::filesystem::path& profilesFolder) {
    // One profile per line: its name, then "(default)" for the default one.
    std::vector<ShippedProfile> profiles;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        ShippedProfile profile;
        if (!(words >> profile.name))
            continue;
        std::ifstream in(profilesFolder / profile.name / "device.json");
        // A missing or malformed device.json gives a discarded value, so the profile is still
        // listed, with an empty processor.
        nlohmann::json device = nlohmann::json::parse(in, nullptr, false);
        if (device.is_object() && device.contains("processor") && device["processor"].is_string())
            profile.processor = device["processor"].get<std::string>();
        if (line.find("(default)") != std::string::npos)
            profiles.insert(profiles.begin(), profile);
        else
            profiles.push_back(profile);
    }
    // The default profile was put in front above, but Quillon profiles still go ahead of it unless
    // it is one itself.
    return QuillonFirst(profiles);
}

} // namespace kinglet::platman
