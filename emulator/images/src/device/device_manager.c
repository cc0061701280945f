/*
 * Each wake-up sends a control request to the driver whose index, 0 to 7, is the counter's low
 * three bits.
 */
#include "coredll.h"
#include "fixture.h"

DWORD ActivateDeviceDriver(DWORD index)
{
    DWORD buffer[4] = {index, 0, 0, 0};
    return (DWORD)DeviceIoControl((HANDLE)index, 0x00010004u, buffer, sizeof buffer);
}

void DeviceManagerLoop(HANDLE notifyEvent)
{
    for (;;) {
        WaitForSingleObject(notifyEvent, 0xFFFFFFFFu);
        ActivateDeviceDriver(g_fixtureTicks & 7u);
    }
}
