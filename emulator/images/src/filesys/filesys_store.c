/*
 * Each wake-up folds the counter's value back into it while holding s_lock.
 */
#include "coredll.h"
#include "fixture.h"

/* Zeroed at start, which means free; the second word is the wait handle. */
static DWORD s_lock[2];

DWORD ObjectStoreLookupFile(DWORD pathHash)
{
    EnterCriticalSection(s_lock);
    FIXTURE_TICK(pathHash);
    LeaveCriticalSection(s_lock);
    return g_fixtureTicks;
}

void ObjectStoreServeRequests(HANDLE requestEvent)
{
    for (;;) {
        WaitForSingleObject(requestEvent, 0xFFFFFFFFu);
        ObjectStoreLookupFile(g_fixtureTicks);
    }
}
