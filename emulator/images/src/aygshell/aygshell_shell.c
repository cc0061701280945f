/*
 * Both exports end in a one-entry step table, which folds the value plus one into the fixture
 * counter and returns the counter.
 */
#include "coredll.h"
#include "fixture.h"

typedef DWORD (*AYGSHELLStep)(DWORD);
static DWORD SHRecognizeGestureStep(DWORD value);
static AYGSHELLStep const s_steps[] = {SHRecognizeGestureStep};

static DWORD SHRecognizeGestureStep(DWORD value)
{
    FIXTURE_TICK(value);
    return g_fixtureTicks;
}

__declspec(dllexport) DWORD SHRecognizeGesture(DWORD value)
{
    return s_steps[0](value + 1u);
}

__declspec(dllexport) DWORD SHNotificationWait(HANDLE object, DWORD timeoutMs)
{
    WaitForSingleObject(object, timeoutMs);
    /* The wait's result is dropped; the handle's own value goes on. */
    return SHRecognizeGesture((DWORD)object);
}
