/*
 * Folding 3 into the zeroed counter makes it non-zero, so the endless InputThreadLoop is skipped
 * and WindowManagerLoop runs.
 */
#include "coredll.h"
#include "fixture.h"

volatile unsigned g_fixtureTicks;

void WindowManagerLoop(HANDLE desktop);
void InputThreadLoop(HANDLE inputEvent);

int WinMainCRTStartup(void)
{
    FIXTURE_TICK(3);
    if (g_fixtureTicks == 0)
        InputThreadLoop((HANDLE)0x300);
    WindowManagerLoop((HANDLE)0x310);
    return 0;
}
