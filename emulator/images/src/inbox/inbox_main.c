/*
 * Folds 7 into the counter, then enters the folder loop.
 */
#include "commctrl.h"
#include "fixture.h"

volatile unsigned g_fixtureTicks;

void InboxFolderLoop(HANDLE window);

int WinMainCRTStartup(void)
{
    FIXTURE_TICK(7);
    InboxFolderLoop((HANDLE)0x700);
    return 0;
}
