/*
 * Provider selection folds the value plus one into the counter through a one-entry step table; the
 * blocking receive waits first.
 */
#include "coredll.h"
#include "fixture.h"

typedef DWORD (*WS2Step)(DWORD);
static DWORD WSAProviderSelectStep(DWORD value);
static WS2Step const s_steps[] = {WSAProviderSelectStep};

static DWORD WSAProviderSelectStep(DWORD value)
{
    FIXTURE_TICK(value);
    return g_fixtureTicks;
}

__declspec(dllexport) DWORD WSAProviderSelect(DWORD value)
{
    return s_steps[0](value + 1u);
}

__declspec(dllexport) DWORD WSARecvBlocking(HANDLE object, DWORD timeoutMs)
{
    WaitForSingleObject(object, timeoutMs);
    /* Selects by the handle's value; the wait's result is dropped. */
    return WSAProviderSelect((DWORD)object);
}
