/*
 * Folds 5 into the counter, refreshes the taskbar once, then enters the message loop.
 */
#include "coredll.h"
#include "fixture.h"

volatile unsigned g_fixtureTicks;

void ShellMessageLoop(HANDLE window);
void TaskbarRefresh(DWORD flags);

int WinMainCRTStartup(void)
{
    FIXTURE_TICK(5);
    TaskbarRefresh(g_fixtureTicks);
    ShellMessageLoop((HANDLE)0x500);
    return 0;
}
