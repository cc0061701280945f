/*
 * Syncs each message through ListViewUpdateItems, then draws with a zero timeout, so the draw does
 * not wait.
 */
#include "commctrl.h"
#include "fixture.h"

DWORD InboxSyncMessage(DWORD message)
{
    FIXTURE_TICK(message);
    return ListViewUpdateItems(message);
}

void InboxFolderLoop(HANDLE window)
{
    DWORD message = 0;
    while (GetMessageW(&message, window)) {
        InboxSyncMessage(message);
        ImageListDraw(window, 0);
    }
}
