#include "fixture.h"

typedef void (*InterruptHandler)(unsigned);
static void TimerInterrupt(unsigned irq);
static void SerialInterrupt(unsigned irq);
static InterruptHandler const s_handlers[] = {TimerInterrupt, SerialInterrupt};

/* Where the kernel's own threads wait: until the counter moves or the
   spins run out. */
static unsigned KernelSpinWait(unsigned value)
{
    unsigned spins = 0;
    while (g_fixtureTicks == value && spins != 64u)
        ++spins;
    return spins;
}

static unsigned ThreadReadyQueueScan(unsigned priority)
{
    FIXTURE_TICK(priority);
    return KernelSpinWait(g_fixtureTicks) + priority;
}

unsigned ThreadReadyQueuePick(unsigned priority)
{
    FIXTURE_TICK(priority);
    return ThreadReadyQueueScan(priority) & 0xFFu;
}

void SchedulerRun(unsigned quantumMs)
{
    unsigned next = ThreadReadyQueuePick(quantumMs);
    FIXTURE_TICK(next);
}

static void TimerInterrupt(unsigned irq) { SchedulerRun(irq + 1u); }
static void SerialInterrupt(unsigned irq) { FIXTURE_TICK(KernelSpinWait(irq + 2u)); }

void InterruptDispatch(unsigned irq)
{
    for (;;)
        s_handlers[irq & 1u](irq);
}
