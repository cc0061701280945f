/*
 * Folds 4 into the counter, then enters the endless host loop.
 */
#include "coredll.h"
#include "fixture.h"

volatile unsigned g_fixtureTicks;

void ServiceHostLoop(HANDLE stopEvent);

int WinMainCRTStartup(void)
{
    FIXTURE_TICK(4);
    ServiceHostLoop((HANDLE)0x400);
    return 0;
}
