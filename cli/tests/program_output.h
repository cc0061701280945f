// What a program run through the shell printed on standard output, and how it ended.
#pragma once

#include <cstdio>
#include <string>
#include <sys/wait.h>

namespace kinglet::cli::testing {

struct Outcome {
    int status; // the exit status, -1 when the program did not exit normally
    std::string out;
};

inline Outcome Capture(const std::string& command) {
    Outcome outcome{-1, {}};
    FILE* output = ::popen(command.c_str(), "r");
    if (output == nullptr) {
        return outcome;
    }
    char buffer[4096];
    while (const size_t n = std::fread(buffer, 1, sizeof buffer, output)) {
        outcome.out.append(buffer, n);
    }
    const int status = ::pclose(output);
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return outcome;
}

} // namespace kinglet::cli::testing
