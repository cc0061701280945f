#include "coredll.h"
#include "fixture.h"

volatile unsigned g_fixtureTicks;

/* Exported entry points reach the kernel through a small table, as the
   real library's traps do; the table also gives the image relocations. */
typedef DWORD (*TrapFunction)(DWORD, DWORD);
DWORD KernelTrapWait(DWORD handle, DWORD timeoutMs);
DWORD KernelTrapSleep(DWORD ms, DWORD unused);
DWORD KernelTrapIoControl(DWORD handle, DWORD code);
static TrapFunction const s_traps[] = {KernelTrapWait, KernelTrapSleep, KernelTrapIoControl};

DWORD CallKernelTrap(DWORD index, DWORD first, DWORD second)
{
    FIXTURE_TICK(index);
    return s_traps[index](first, second);
}

int __stdcall _DllMainCRTStartup(HANDLE module, DWORD reason, void *reserved)
{
    (void)module;
    (void)reserved;
    FIXTURE_TICK(reason);
    return 1;
}
