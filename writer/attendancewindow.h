// The seven-day windows in which the attendance fill reads the source: from
// the cursor (the day of the last export, or the school's first day) up to
// today or the school's last day, whichever comes first, and then, when
// today is later, one window from the last day (or the cursor) to today, so
// corrections entered after the year are read too. Consecutive windows
// share their edge day.
#pragma once

#include "foundation/xdate.h"

// Moves the cursor to the end of the next window and gives its start and
// end (null days are absent); true when that window is the last one. A
// cursor with no first day but a known end gives one window open at its
// start, so the fill never walks from the earliest day number.
bool NextAttendanceWindow(const XDate& firstDay, XDate* cursor, XDate* windowStart,
                          XDate* windowEnd, const XDate& lastDay, const XDate& today);
// The same with today taken from the local clock.
bool NextAttendanceWindow(const XDate& firstDay, XDate* cursor, XDate* windowStart,
                          XDate* windowEnd, const XDate& lastDay);
