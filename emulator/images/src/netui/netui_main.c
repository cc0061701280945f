/*
 * Folds the entry reason into the counter and returns 1 for success.
 */
#include "coredll.h"
#include "fixture.h"

volatile unsigned g_fixtureTicks;

int __stdcall _DllMainCRTStartup(HANDLE module, DWORD reason, void *reserved)
{
    (void)module;
    (void)reserved;
    FIXTURE_TICK(reason);
    return 1;
}
