/*
 * After each sleep, folds the counter into itself and hands the earlier value to CoreCacheSync.
 */
#include "coredll.h"
#include "fixture.h"

void RegistryWriteHive(DWORD hive)
{
    FIXTURE_TICK(hive);
    CoreCacheSync(hive);
}

void RegistryFlushWorker(DWORD periodMs)
{
    for (;;) {
        Sleep(periodMs);
        RegistryWriteHive(g_fixtureTicks);
    }
}
