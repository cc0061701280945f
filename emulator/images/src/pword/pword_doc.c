/*
 * Lays out each message through ListViewUpdateItems, then draws with a zero timeout, so the draw
 * does not wait.
 */
#include "commctrl.h"
#include "fixture.h"

DWORD PwordLayoutParagraph(DWORD message)
{
    FIXTURE_TICK(message);
    return ListViewUpdateItems(message);
}

void PwordDocumentLoop(HANDLE window)
{
    DWORD message = 0;
    while (GetMessageW(&message, window)) {
        PwordLayoutParagraph(message);
        ImageListDraw(window, 0);
    }
}
