#include "desktop/process_file.h"

#include <fcntl.h>
#include <unistd.h>

namespace kinglet::platman {

std::string ProcessFile(pid_t pid, const char* name) {
    std::string text;
    const int fd =
        ::open(("/proc/" + std::to_string(pid) + "/" + name).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return text;
    char chunk[4096];
    ssize_t got;
    while ((got = ::read(fd, chunk, sizeof chunk)) > 0)
        text.append(chunk, static_cast<size_t>(got));
    ::close(fd);
    return text;
}

} // namespace kinglet::platman
