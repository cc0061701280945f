/* Calls that the fixture applications import from commctrl.dll. */
#ifndef KINGLET_IMAGES_COMMCTRL_H
#define KINGLET_IMAGES_COMMCTRL_H

#include "coredll.h"

__declspec(dllimport) DWORD ImageListDraw(HANDLE object, DWORD timeoutMs);
__declspec(dllimport) DWORD ListViewUpdateItems(DWORD value);

#endif
