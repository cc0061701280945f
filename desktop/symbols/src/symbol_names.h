#pragma once

#include <string>

namespace kinglet::symbols {

// Public symbols carry linkage names. A C name on x86 is decorated by its
// calling convention ("_name", "_name@12", "@name@8"); the procedure
// records, and so the rows the user sees, use the plain name.
std::string undecoratePublicName(const std::string& name);

// C++ names ("?...") are demangled with LLVM's Microsoft demangler; other
// names come back unchanged.
std::string demangleName(const std::string& name);

} // namespace kinglet::symbols
