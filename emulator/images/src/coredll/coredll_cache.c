/* Built without debug information: the program database has only the
   public symbol of this function and no source lines for its code. */
#include "coredll.h"
#include "fixture.h"

#define CACHE_STEP(n) g_fixtureTicks = (g_fixtureTicks * 33u) ^ (n##u + g_fixtureTicks);

void CoreCacheSync(DWORD value)
{
    g_fixtureTicks = value;
    CACHE_STEP(1) CACHE_STEP(2) CACHE_STEP(3) CACHE_STEP(4) CACHE_STEP(5) CACHE_STEP(6)
    CACHE_STEP(7) CACHE_STEP(8) CACHE_STEP(9) CACHE_STEP(10) CACHE_STEP(11) CACHE_STEP(12)
    CACHE_STEP(13) CACHE_STEP(14) CACHE_STEP(15) CACHE_STEP(16)
}
