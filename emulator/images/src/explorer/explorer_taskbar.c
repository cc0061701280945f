#include "coredll.h"
#include "fixture.h"

static void TaskbarDrawClock(DWORD minutes)
{
    FIXTURE_TICK(minutes);
    Sleep(minutes);
}

void TaskbarRefresh(DWORD flags)
{
    void *buttons = HeapAlloc((HANDLE)0x510, 0, 64);
    TaskbarDrawClock(flags & 0xFFu);
    HeapFree((HANDLE)0x510, 0, buttons);
}
