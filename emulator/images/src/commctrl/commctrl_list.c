#include "coredll.h"
#include "fixture.h"

typedef DWORD (*COMMCTRLStep)(DWORD);
static DWORD ListViewUpdateItemsStep(DWORD value);
static COMMCTRLStep const s_steps[] = {ListViewUpdateItemsStep};

static DWORD ListViewUpdateItemsStep(DWORD value)
{
    FIXTURE_TICK(value);
    WaitForSingleObject((HANDLE)value, 0);
    return g_fixtureTicks;
}

__declspec(dllexport) DWORD ListViewUpdateItems(DWORD value)
{
    return s_steps[0](value + 1u);
}

__declspec(dllexport) DWORD ImageListDraw(HANDLE object, DWORD timeoutMs)
{
    WaitForSingleObject(object, timeoutMs);
    /* The handle's value becomes the update value; the wait's result is dropped. */
    return ListViewUpdateItems((DWORD)object);
}
