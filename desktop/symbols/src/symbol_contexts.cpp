/*
 * Owns the symbol contexts in a process-wide map keyed by handle, with a mutex around the map
 * access alone, so a pointer from open or find is used outside the lock and dangles once close
 * erases its handle.
 */
#include "kinglet/symbols/symbol_context.h"

#include <map>
#include <mutex>

namespace kinglet::symbols::contexts {

namespace {

struct Registry {
    std::mutex lock;
    std::map<const void*, std::unique_ptr<SymbolContext>> byHandle;
};

Registry& registry() {
    static Registry instance;
    return instance;
}

} // namespace

SymbolContext* open(const void* handle, std::string searchPath) {
    Registry& r = registry();
    std::lock_guard guard(r.lock);
    auto [it, added] = r.byHandle.try_emplace(handle);
    // A handle already in the map gets nullptr and keeps its context; it must be closed before it
    // can be opened again.
    if (!added)
        return nullptr;
    it->second = std::make_unique<SymbolContext>(std::move(searchPath));
    return it->second.get();
}

SymbolContext* find(const void* handle) {
    Registry& r = registry();
    std::lock_guard guard(r.lock);
    auto it = r.byHandle.find(handle);
    return it == r.byHandle.end() ? nullptr : it->second.get();
}

bool close(const void* handle) {
    Registry& r = registry();
    std::lock_guard guard(r.lock);
    return r.byHandle.erase(handle) == 1;
}

} // namespace kinglet::symbols::contexts
