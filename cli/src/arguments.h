// The command line of kinglet: a command word, its positional arguments and
// --options, some of which take a value.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kinglet::cli {

struct Arguments {
    std::string command;
    std::vector<std::string> positional;
    std::map<std::string, std::vector<std::string>> options; // every value, in order

    bool Has(const std::string& name) const { return options.count(name) != 0; }
    // The last value of a valued option.
    std::optional<std::string> Value(const std::string& name) const;
    const std::vector<std::string>& Values(const std::string& name) const;
};

// Empty with `error` set for an unknown option or a valued one without value.
std::optional<Arguments> ParseArguments(const std::vector<std::string>& words, std::string& error);

} // namespace kinglet::cli
