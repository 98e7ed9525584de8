#include "converters/vector_ways.h"

#include "converters/processor.h"

namespace converters {

#if ZDR_X86_VECTORS

// SSE2 is always there on x86-64; a 32-bit x86 program asks the processor
// first. The wider ways count bits with BMI and POPCNT too.
std::size_t AddVectorWays(Way* ways) {
  std::size_t count = 0;
  __builtin_cpu_init();
  if (__builtin_cpu_supports("sse2")) ways[count++] = {"sse2", kSse2};
  const bool bits = __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2") &&
                    __builtin_cpu_supports("popcnt");
  if (bits && __builtin_cpu_supports("avx2")) ways[count++] = {"avx2", kAvx2};
  if (bits && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw"))
    ways[count++] = {"avx512", kAvx512};
  return count;
}

#else

std::size_t AddVectorWays(Way*) {
  return 0;
}

#endif

}  // namespace converters
