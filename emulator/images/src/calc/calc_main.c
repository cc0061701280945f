/*
 * Folds 7 into the counter, then enters the window loop.
 */
#include "commctrl.h"
#include "fixture.h"

volatile unsigned g_fixtureTicks;

void CalcMainWindowLoop(HANDLE window);

int WinMainCRTStartup(void)
{
    FIXTURE_TICK(7);
    CalcMainWindowLoop((HANDLE)0x700);
    return 0;
}
