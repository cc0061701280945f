/*
 * Startup dispatches one interrupt from the low five boot bits, then idles without returning.
 */
#include "fixture.h"

volatile unsigned g_fixtureTicks;

void SchedulerRun(unsigned quantumMs);
void InterruptDispatch(unsigned irq);

static unsigned s_idleCount;

void IdleThreadLoop(void)
{
    for (;;) {
        ++s_idleCount;
        /* The quantum cycles through 0 to 63 as the count grows. */
        SchedulerRun(s_idleCount & 0x3Fu);
    }
}

void KernelStart(unsigned bootFlags)
{
    FIXTURE_TICK(bootFlags);
    InterruptDispatch(bootFlags & 0x1Fu);
    IdleThreadLoop();
}

int WinMainCRTStartup(void)
{
    KernelStart(g_fixtureTicks);
    return 0;
}
