/*
 * Waits on two events with a limit of 30000 and folds the wait's result into the counter,
 * endlessly.
 */
#include "coredll.h"
#include "fixture.h"

void ServiceDispatchControl(DWORD control)
{
    FIXTURE_TICK(control);
}

void ServiceHostLoop(HANDLE stopEvent)
{
    HANDLE events[2] = {stopEvent, (HANDLE)0x410};
    for (;;) {
        DWORD which = WaitForMultipleObjects(2, events, 0, 30000);
        ServiceDispatchControl(which);
    }
}
