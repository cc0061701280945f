/*
 * Strips linkage decoration from symbol names, passing C++ names to LLVM and trimming C names by
 * hand; a name that fits neither form comes back as it was.
 */
#include "symbol_names.h"

#include <cstdlib>
#include <llvm/Demangle/Demangle.h>

namespace kinglet::symbols {

std::string demangleName(const std::string& name) {
    if (name.empty() || name[0] != '?')
        return name;
    int status = 0;
    char* demangled = llvm::microsoftDemangle(name.c_str(), nullptr, nullptr, nullptr, &status);
    if (!demangled)
        return name;
    std::string result(demangled);
    // The demangler hands over a malloc'd buffer.
    std::free(demangled);
    return result;
}

std::string undecoratePublicName(const std::string& name) {
    if (name.empty())
        return name;
    if (name[0] == '?')
        return demangleName(name);
    if (name[0] != '_' && name[0] != '@')
        return name;
    std::string plain = name.substr(1);
    auto at = plain.rfind('@');
    // By now "_name@12" has become "name@12" and is cut to "name"; an '@' followed by anything but
    // digits stays.
    if (at != std::string::npos && at > 0 && at + 1 < plain.size() &&
        plain.find_first_not_of("0123456789", at + 1) == std::string::npos)
        plain.resize(at);
    return plain.empty() ? name : plain;
}

} // namespace kinglet::symbols
