/*
 * Messages are made from the counter's low byte, and device control goes through the kernel trap
 * table.
 */
#include "coredll.h"
#include "fixture.h"

DWORD CallKernelTrap(DWORD index, DWORD first, DWORD second);

static DWORD PeekMessageQueue(HANDLE window)
{
    FIXTURE_TICK((DWORD)window);
    return g_fixtureTicks & 0xFFu;
}

int GetMessageW(DWORD *message, HANDLE window)
{
    /* Zero means an empty queue, so callers see only messages from 1 to 255. */
    while ((*message = PeekMessageQueue(window)) == 0)
        WaitForSingleObject(window, 0xFFFFFFFFu);
    return 1;
}

int DispatchMessageW(const DWORD *message)
{
    FIXTURE_TICK(*message);
    return (int)*message;
}

void *HeapAlloc(HANDLE heap, DWORD flags, DWORD bytes)
{
    FIXTURE_TICK(bytes + flags);
    /* No storage is reserved: heap 0x510 with 64 bytes gives 0x550, an address not to be
       dereferenced. */
    return (char *)heap + bytes;
}

int HeapFree(HANDLE heap, DWORD flags, void *block)
{
    FIXTURE_TICK(flags);
    return block != heap;
}

int DeviceIoControl(HANDLE device, DWORD code, void *buffer, DWORD bytes)
{
    FIXTURE_TICK(bytes);
    (void)buffer;
    /* Index 2 selects KernelTrapIoControl. */
    return (int)CallKernelTrap(2, (DWORD)device, code);
}
