/*
 * Folding 2 into the zeroed counter makes it non-zero, so the endless PowerManagerThread is
 * skipped and DeviceManagerLoop runs.
 */
#include "coredll.h"
#include "fixture.h"

volatile unsigned g_fixtureTicks;

void DeviceManagerLoop(HANDLE notifyEvent);
void PowerManagerThread(DWORD idleMs);

int WinMainCRTStartup(void)
{
    FIXTURE_TICK(2);
    if (g_fixtureTicks == 0)
        PowerManagerThread(1000);
    DeviceManagerLoop((HANDLE)0x200);
    return 0;
}
