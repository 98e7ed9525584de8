// Time of day and date through the C library, so that TZ is honoured and
// the usual tools for running a program at a fixed time work.
#include <time.h>

#include "platform/platform.h"

namespace platform {
namespace {

struct tm LocalNow(long* nanoseconds) {
  struct timespec now = {};
  clock_gettime(CLOCK_REALTIME, &now);
  static bool zone_read = false;  // TZ and the zone file are read once a run
  if (!zone_read) {
    tzset();
    zone_read = true;
  }
  struct tm local = {};
  localtime_r(&now.tv_sec, &local);
  if (nanoseconds != nullptr) *nanoseconds = now.tv_nsec;
  return local;
}

}  // namespace

std::uint64_t MonotonicMilliseconds() {
  struct timespec now = {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::uint64_t>(now.tv_sec) * 1000u +
         static_cast<std::uint64_t>(now.tv_nsec / 1000000L);
}

TimeOfDay LocalTimeOfDay() {
  long nanoseconds = 0;
  struct tm local = LocalNow(&nanoseconds);
  return TimeOfDay{local.tm_hour, local.tm_min, local.tm_sec,
                   static_cast<int>(nanoseconds / 10000000L)};
}

Date LocalDate() {
  struct tm local = LocalNow(nullptr);
  return Date{local.tm_mday, local.tm_mon + 1, local.tm_year + 1900};
}

}  // namespace platform
