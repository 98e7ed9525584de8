// Which processor the converters are built for: the one place that asks.
//
// x86 processors (the 32-bit Windows programs and every x86-64) have ways
// of their own to convert the lines, with SSE2, AVX2 and AVX-512 vectors,
// chosen at run time by what the processor has; the compiler knows their
// instructions only when it builds for x86, so the code of those ways is
// left out of a build for any other processor, which has the portable way
// alone. Nothing here depends on the operating system.
#pragma once

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define ZDR_X86_VECTORS 1
#else
#define ZDR_X86_VECTORS 0
#endif
