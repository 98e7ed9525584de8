// Time of day and date from the system's local clock.
#include "platform/platform.h"
#include "platform/win32.h"

namespace platform {

TimeOfDay LocalTimeOfDay() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  return TimeOfDay{now.wHour, now.wMinute, now.wSecond, now.wMilliseconds / 10};
}

Date LocalDate() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  return Date{now.wDay, now.wMonth, now.wYear};
}

std::uint64_t MonotonicMilliseconds() {
  return GetTickCount64();
}

}  // namespace platform
