// A device library that counts its start-ups and detaches in this process.
#include "ceapi/entry.h"

namespace {
int g_attaches = 0;
int g_detaches = 0;
} // namespace

CE_LIBRARY_ENTRY(module, reason) {
    (void)module;
    if (reason == ceapi::kAttachProcess)
        ++g_attaches;
    if (reason == ceapi::kDetachProcess)
        ++g_detaches;
    return 1;
}

CE_EXPORT int AttachCount() {
    return g_attaches;
}
CE_EXPORT int DetachCount() {
    return g_detaches;
}
