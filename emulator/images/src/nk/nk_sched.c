/*
 * Scheduling folds the quantum into the counter, takes the low byte as the next pick and folds
 * that in too.
 */
#include "fixture.h"

typedef void (*InterruptHandler)(unsigned);
static void TimerInterrupt(unsigned irq);
static void SerialInterrupt(unsigned irq);
static InterruptHandler const s_handlers[] = {TimerInterrupt, SerialInterrupt};

unsigned ThreadReadyQueuePick(unsigned priority)
{
    FIXTURE_TICK(priority);
    return g_fixtureTicks & 0xFFu;
}

void SchedulerRun(unsigned quantumMs)
{
    unsigned next = ThreadReadyQueuePick(quantumMs);
    FIXTURE_TICK(next);
}

static void TimerInterrupt(unsigned irq) { FIXTURE_TICK(irq + 1u); }
static void SerialInterrupt(unsigned irq) { FIXTURE_TICK(irq + 2u); }

void InterruptDispatch(unsigned irq)
{
    /* The mask keeps the index inside the two-entry table: irq 5 reaches SerialInterrupt, irq 4
       TimerInterrupt. */
    s_handlers[irq & 1u](irq);
}
