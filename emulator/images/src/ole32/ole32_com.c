/*
 * Marshalling folds the value plus one into the counter through a one-entry step table; the
 * waiting export ends in the same path.
 */
#include "coredll.h"
#include "fixture.h"

typedef DWORD (*OLE32Step)(DWORD);
static DWORD CoMarshalInterfaceStep(DWORD value);
static OLE32Step const s_steps[] = {CoMarshalInterfaceStep};

static DWORD CoMarshalInterfaceStep(DWORD value)
{
    FIXTURE_TICK(value);
    return g_fixtureTicks;
}

__declspec(dllexport) DWORD CoMarshalInterface(DWORD value)
{
    return s_steps[0](value + 1u);
}

__declspec(dllexport) DWORD CoWaitForMultipleHandles(HANDLE object, DWORD timeoutMs)
{
    WaitForSingleObject(object, timeoutMs);
    /* Marshals the handle's value, whatever the wait returned. */
    return CoMarshalInterface((DWORD)object);
}
