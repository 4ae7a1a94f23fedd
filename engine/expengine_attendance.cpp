// Attendance codes and the period-attendance source: not exported yet; each export writes nothing until it is built.
#include "engine/expengine.h"

void ExpEngine::CreateAttendanceCodes() {}

void ExpEngine::CreateAttendanceByClass(const XDate&, const XDate&) {}

void ExpEngine::ResetAttendanceRefs() {}
