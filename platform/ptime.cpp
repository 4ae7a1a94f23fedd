/*
 * Reads the monotonic clock as a 32-bit count of milliseconds.
 */
#include "platform/ptime.h"

#include <time.h>

uint32_t PTickCount() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  // 2 s and 5,999,999 ns give 2005.
  return static_cast<uint32_t>(static_cast<uint64_t>(now.tv_sec) * 1000u +
                               static_cast<uint64_t>(now.tv_nsec / 1000000));
}
