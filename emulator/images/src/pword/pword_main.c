/*
 * Folds 7 into the counter, then enters the document loop.
 */
#include "commctrl.h"
#include "fixture.h"

volatile unsigned g_fixtureTicks;

void PwordDocumentLoop(HANDLE window);

int WinMainCRTStartup(void)
{
    FIXTURE_TICK(7);
    PwordDocumentLoop((HANDLE)0x700);
    return 0;
}
