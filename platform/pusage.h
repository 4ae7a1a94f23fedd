// The peak memory of this process and of its finished child processes, as
// the benchmarks report it.
#pragma once

#include <cstdint>

// The largest resident set this process has had so far, in kilobytes.
int64_t PPeakResidentKb();
// The largest resident set of any child process that has been waited for,
// in kilobytes.
int64_t PChildrenPeakResidentKb();
