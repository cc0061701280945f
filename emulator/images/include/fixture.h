/* Shared bits of the fixture programs: they run no real work, but every
   function touches this counter so that the compiler keeps each call. */
#ifndef KINGLET_IMAGES_FIXTURE_H
#define KINGLET_IMAGES_FIXTURE_H

extern volatile unsigned g_fixtureTicks;

#define FIXTURE_TICK(n) (g_fixtureTicks = g_fixtureTicks * 33u + (unsigned)(n))

#endif
