/*
 * Waits and sleeps funnel into CallKernelTrap, with index 0 for waiting and 1 for sleeping; a
 * single wait is an array of one.
 */
#include "coredll.h"
#include "fixture.h"

DWORD CallKernelTrap(DWORD index, DWORD first, DWORD second);

DWORD WaitForMultipleObjects(DWORD count, const HANDLE *objects, int waitAll, DWORD timeoutMs)
{
    /* Only the first handle reaches the trap; an empty list passes 0. */
    DWORD first = count ? (DWORD)objects[0] : 0;
    FIXTURE_TICK(waitAll);
    return CallKernelTrap(0, first, timeoutMs);
}

DWORD WaitForSingleObject(HANDLE object, DWORD timeoutMs)
{
    FIXTURE_TICK(1);
    return WaitForMultipleObjects(1, &object, 0, timeoutMs);
}

void Sleep(DWORD ms)
{
    FIXTURE_TICK(ms);
    CallKernelTrap(1, ms, 0);
}

void EnterCriticalSection(DWORD *section)
{
    /* Waits on the handle in section[1] until the flag clears. */
    while (section[0] != 0)
        WaitForSingleObject((HANDLE)section[1], 0xFFFFFFFFu);
    section[0] = 1;
}

void LeaveCriticalSection(DWORD *section)
{
    section[0] = 0;
    FIXTURE_TICK(section[1]);
}
