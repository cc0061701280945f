/*
 * Passes the arguments after the program name to RunKinglet with the standard streams.
 */
#include "cli_app.h"

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    const std::vector<std::string> words(argv + 1, argv + argc);
    return kinglet::cli::RunKinglet(words, std::cout, std::cerr);
}
