// A millisecond tick count for pacing progress reports; it says nothing about
// the time of day (that is pclock.h).
#pragma once

#include <cstdint>

// Milliseconds from an arbitrary start; wraps like any 32-bit counter.
uint32_t PTickCount();
