/*
 * Sleeps, then folds a state from 0 to 3 into the counter, endlessly.
 */
#include "coredll.h"
#include "fixture.h"

void PowerSetSystemState(DWORD state)
{
    FIXTURE_TICK(state);
}

void PowerManagerThread(DWORD idleMs)
{
    for (;;) {
        Sleep(idleMs);
        PowerSetSystemState(g_fixtureTicks & 3u);
    }
}
