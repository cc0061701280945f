/*
 * Folding 1 into the zeroed counter makes it non-zero, so the endless RegistryFlushWorker is
 * skipped and the request loop runs.
 */
#include "coredll.h"
#include "fixture.h"

volatile unsigned g_fixtureTicks;

void ObjectStoreServeRequests(HANDLE requestEvent);
void RegistryFlushWorker(DWORD periodMs);

int WinMainCRTStartup(void)
{
    FIXTURE_TICK(1);
    if (g_fixtureTicks == 0)
        RegistryFlushWorker(5000);
    ObjectStoreServeRequests((HANDLE)0x100);
    return 0;
}
