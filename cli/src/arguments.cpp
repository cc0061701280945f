#include "arguments.h"

#include <set>

namespace kinglet::cli {

namespace {

const std::set<std::string> kValued = {
    "device", "format",  "columns",       "sort",   "watch",  "in",     "set",  "request",
    "reply",  "symbols", "reply-timeout", "filter", "series", "period", "count"};
const std::set<std::string> kFlags = {"desc",    "global", "recurse", "folders",
                                      "devices", "help",   "yes",     "compact"};

} // namespace

std::optional<std::string> Arguments::Value(const std::string& name) const {
    const auto found = options.find(name);
    if (found == options.end() || found->second.empty()) {
        return std::nullopt;
    }
    return found->second.back();
}

const std::vector<std::string>& Arguments::Values(const std::string& name) const {
    // Static, so the reference handed back for an absent option outlives the call.
    static const std::vector<std::string> kNone;
    const auto found = options.find(name);
    return found == options.end() ? kNone : found->second;
}

std::optional<Arguments> ParseArguments(const std::vector<std::string>& words, std::string& error) {
    Arguments arguments;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        // A bare "--" is too short to be an option and counts as an ordinary word.
        if (word.size() > 2 && word.starts_with("--")) {
            std::string name = word.substr(2);
            std::optional<std::string> inlineValue;
            if (const auto equals = name.find('='); equals != std::string::npos) {
                // The value must be copied out before the name is cut. Only the first '=' splits:
                // "--set=a=b" gives the name "set" and the value "a=b".
                inlineValue = name.substr(equals + 1);
                name.resize(equals);
            }
            if (kFlags.count(name) != 0 && !inlineValue) {
                arguments.options[name];
            } else if (kValued.count(name) != 0) {
                if (!inlineValue && i + 1 >= words.size()) {
                    error = "option --" + name + " needs a value";
                    return std::nullopt;
                }
                // The increment consumes the next word whatever it looks like, so a value may
                // itself begin with dashes.
                arguments.options[name].push_back(inlineValue ? *inlineValue : words[++i]);
            } else {
                error = "unknown option " + word;
                return std::nullopt;
            }
        } else if (word == "-h") {
            arguments.options["help"];
        } else if (arguments.command.empty()) {
            arguments.command = word;
        } else {
            arguments.positional.push_back(word);
        }
    }
    return arguments;
}

} // namespace kinglet::cli
