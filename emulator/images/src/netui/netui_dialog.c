/*
 * Credentials wait on the owner first, then run the dialog loop on that same handle.
 */
#include "coredll.h"
#include "fixture.h"

static DWORD NetDialogLayout(DWORD controls)
{
    FIXTURE_TICK(controls);
    return g_fixtureTicks & 0xFu;
}

__declspec(dllexport) DWORD NetDialogRun(HANDLE dialog)
{
    DWORD message = 0;
    while (GetMessageW(&message, dialog)) {
        /* A layout of 0, one value in sixteen, closes the dialog and returns this message. */
        if (NetDialogLayout(message) == 0)
            break;
    }
    return message;
}

__declspec(dllexport) DWORD NetCredentialsPrompt(HANDLE owner, DWORD timeoutMs)
{
    WaitForSingleObject(owner, timeoutMs);
    return NetDialogRun(owner);
}
