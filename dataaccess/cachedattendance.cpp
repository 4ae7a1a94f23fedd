#include "dataaccess/dataaccessbase.h"

// The export of changed cached rows comes with the attendance cache's
// export; until then the update file receives no cached-attendance entry.
void DataAccessBase::CreateStudentDailyAttendanceFromDB(bool) {}

void DataAccessBase::CreateStudentPeriodAttendanceFromDB(bool) {}
