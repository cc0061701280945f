/*
 * Starts a tool as a separate process and reports a failure as a message for the user.
 * StartDevTool turns the registry paths into host paths, prepares what the child does before the
 * program runs, spawns it, and hands its process ID to a detached thread that waits for its end.
 */
#include "kinglet/devtools/tool_process.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace kinglet::devtools {
namespace fs = std::filesystem;
namespace {

// Closes the actions whatever way the start ends.
class SpawnActions {
public:
    SpawnActions() { m_ok = ::posix_spawn_file_actions_init(&m_actions) == 0; }
    ~SpawnActions() {
        // Only actions whose initialisation succeeded may be destroyed.
        if (m_ok) {
            ::posix_spawn_file_actions_destroy(&m_actions);
        }
    }
    SpawnActions(const SpawnActions&) = delete;
    SpawnActions& operator=(const SpawnActions&) = delete;

    bool Ok() const { return m_ok; }
    posix_spawn_file_actions_t* Get() { return &m_actions; }

private:
    posix_spawn_file_actions_t m_actions{};
    bool m_ok = false;
};

std::string Failure(const DevTool& tool, const std::string& reason) {
    return "Cannot start \"" + tool.title + "\": " + reason;
}

// Why the start failed, in the user's terms.
std::string Reason(int error, const fs::path& program, const std::optional<fs::path>& folder) {
    std::error_code status;
    // The folder is looked at first, because a failed change to it comes back as the spawn's
    // error, with the same code as a missing program.
    if (folder && !fs::is_directory(*folder, status)) {
        return "the folder \"" + folder->string() + "\" does not exist.";
    }
    if (!fs::exists(program, status)) {
        return "the program \"" + program.string() + "\" does not exist.";
    }
    return "\"" + program.string() + "\": " + std::strerror(error) + ".";
}

// Collects the tool's exit status when it ends, so that it leaves no zombie.
void ReapWhenDone(pid_t child) {
    // The process ID is captured by value, since the thread outlives this call; a wait broken off
    // by a signal is taken up again.
    std::thread([child] {
        while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

} // namespace

std::optional<fs::path> ToolStartFolder(const DevTool& tool) {
    if (tool.folder.empty() || tool.folder.starts_with('$')) {
        return std::nullopt;
    }
    return HostPath(tool.folder);
}

fs::path HostPath(std::string_view registryPath) {
    std::string path(registryPath);
    // For example, /opt/evc\evc.exe becomes /opt/evc/evc.exe.
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

std::optional<std::string> StartDevTool(const DevTool& tool) {
    std::error_code status;
    // A relative program is found from the desktop program's folder, not the tool's.
    const fs::path program = fs::absolute(HostPath(tool.command), status);
    // An empty command is checked by itself, as making it absolute need not fail.
    if (tool.command.empty() || status) {
        return Failure(tool, "it names no program.");
    }
    const std::optional<fs::path> folder = ToolStartFolder(tool);
    SpawnActions actions;
    // These actions run in the child, so the desktop program keeps its own descriptors and its
    // current folder.
    if (!actions.Ok() || ::posix_spawn_file_actions_addclosefrom_np(actions.Get(), 3) != 0 ||
        (folder && ::posix_spawn_file_actions_addchdir_np(actions.Get(), folder->c_str()) != 0)) {
        return Failure(tool, "the system could not prepare the start.");
    }
    // argv needs writable characters, so the path is copied into a string that lives through the
    // spawn.
    std::string path = program.string();
    char* argv[] = {path.data(), nullptr};
    pid_t child = 0;
    // posix_spawn returns the error number itself, so errno is not consulted.
    const int error = ::posix_spawn(&child, path.c_str(), actions.Get(), nullptr, argv, environ);
    if (error != 0) {
        return Failure(tool, Reason(error, program, folder));
    }
    ReapWhenDone(child);
    return std::nullopt;
}

} // namespace kinglet::devtools
