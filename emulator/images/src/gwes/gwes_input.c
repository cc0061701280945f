/*
 * Each wake-up folds the counter's low byte back into it as a key.
 */
#include "coredll.h"
#include "fixture.h"

void InputQueueKeyEvent(DWORD key)
{
    FIXTURE_TICK(key);
}

void InputThreadLoop(HANDLE inputEvent)
{
    for (;;) {
        WaitForSingleObject(inputEvent, 0xFFFFFFFFu);
        InputQueueKeyEvent(g_fixtureTicks & 0xFFu);
    }
}
