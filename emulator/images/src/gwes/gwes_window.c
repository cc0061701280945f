/*
 * Paints with each message's value first, then dispatches the message, until GetMessageW returns
 * 0.
 */
#include "coredll.h"
#include "fixture.h"

void WindowPaintDesktop(DWORD region)
{
    FIXTURE_TICK(region);
}

void WindowManagerLoop(HANDLE desktop)
{
    DWORD message = 0;
    while (GetMessageW(&message, desktop)) {
        WindowPaintDesktop(message);
        DispatchMessageW(&message);
    }
}
