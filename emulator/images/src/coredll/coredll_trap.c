#include "coredll.h"
#include "fixture.h"

/* Where a waiting thread sits: the last frame inside the core library. */
DWORD KernelTrapWait(DWORD handle, DWORD timeoutMs)
{
    DWORD spins = 0;
    while (g_fixtureTicks == handle && spins != timeoutMs)
        ++spins;
    return spins;
}

DWORD KernelTrapSleep(DWORD ms, DWORD unused)
{
    FIXTURE_TICK(ms + unused);
    return KernelTrapWait(g_fixtureTicks, ms);
}

DWORD KernelTrapIoControl(DWORD handle, DWORD code)
{
    FIXTURE_TICK(handle ^ code);
    return 1;
}
