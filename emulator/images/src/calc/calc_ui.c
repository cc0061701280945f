/*
 * Hands each message to ListViewUpdateItems, then draws with a zero timeout, so the draw does not
 * wait.
 */
#include "commctrl.h"
#include "fixture.h"

DWORD CalcEvaluateKey(DWORD message)
{
    FIXTURE_TICK(message);
    return ListViewUpdateItems(message);
}

void CalcMainWindowLoop(HANDLE window)
{
    DWORD message = 0;
    while (GetMessageW(&message, window)) {
        CalcEvaluateKey(message);
        ImageListDraw(window, 0);
    }
}
