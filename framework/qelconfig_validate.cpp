// The configuration layer's validate answer of run and the sample rows of
// "list" parameters.
#include "framework/qelconfig.h"

// Plays back fixed text through the progress signals, reading no data itself, and returns n in
// each branch. Only 0 sends steps; 2 emits nothing, 3 emits a start with no end, and any other
// number gets a start with total 0 followed at once by the end.
int QelConfig::ValidateRun(int32_t n) {
  const QString start = QStringLiteral("start_progress");
  const QString end = QStringLiteral("end_progress");
  switch (n) {
    case 0: {
      const QStringList steps = {
          QStringLiteral("Start Extraction..."),
          QStringLiteral("Validate Connection Successful, using Oracle (ODBC) "
                         "with prefix."),
          QStringLiteral("Reading Look up Tables"),
          QStringLiteral("Reading Custom Field List..."),
          QStringLiteral("Reading Student Transportation..."),
          QStringLiteral("Reading Student Demographics..."),
          QStringLiteral("Reading Student Grades..."),
          QStringLiteral("Reading Student Period Attendance (08/25/2008 to "
                         "08/31/2008)..."),
          QStringLiteral("Reading Cached Period Attendance..."),
          QStringLiteral("Export complete."),
      };
      // The total comes from the list itself, here 10, so it keeps matching the number of
      // increments when a step is added or removed.
      emit writeProgress(start, static_cast<int>(steps.size()));
      for (const QString& step : steps) emit writeProgressIncrement(step);
      emit writeProgress(end);
      return 0;
    }
    case 2:
      return 2;
    case 3:
      emit writeProgress(start, 0);
      return 3;
    default:
      emit writeProgress(start, 0);
      emit writeProgress(end);
      return n;
  }
}

int QelConfig::WriteList(const QString& key) {
  const QString type = ParamType::List;
  emit writeList(type, key, QStringLiteral("1"), QStringLiteral("List 1"), QString());
  emit writeList(type, key, QStringLiteral("2"), QStringLiteral("List 2"), QString());
  emit writeList(type, key, QStringLiteral("3"), QStringLiteral("List 3"), QString());
  bool validateMode = false;
  // toInt sets validateMode only if the text is a base-10 number: "3" returns 3, while "abc"
  // returns 0, just as a stored "0" does.
  const int n = settings_.value(Key::Validate).toInt(&validateMode, 10);
  return validateMode ? n : 0;
}
