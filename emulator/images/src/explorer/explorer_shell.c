/*
 * Folds each message into the counter, then dispatches it, until GetMessageW returns 0.
 */
#include "coredll.h"
#include "fixture.h"

int ShellHandleMessage(DWORD message)
{
    FIXTURE_TICK(message);
    return DispatchMessageW(&message);
}

void ShellMessageLoop(HANDLE window)
{
    DWORD message = 0;
    while (GetMessageW(&message, window))
        ShellHandleMessage(message);
}
