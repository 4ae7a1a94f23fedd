/*
 * Asks getrusage for peak memory, through one helper for both queries.
 */
#include "platform/pusage.h"

#include <sys/resource.h>

namespace {

int64_t PeakOf(int who) {
  rusage usage{};
  // A failed query reads as 0, with no separate error.
  if (getrusage(who, &usage) != 0) return 0;
  return static_cast<int64_t>(usage.ru_maxrss);  // kilobytes on Linux
}

}  // namespace

int64_t PPeakResidentKb() { return PeakOf(RUSAGE_SELF); }

int64_t PChildrenPeakResidentKb() { return PeakOf(RUSAGE_CHILDREN); }
