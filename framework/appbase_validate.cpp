// The canned answers of validate mode: each command replies with a fixed
// script chosen by the validate number, which becomes the exit code.
#include "framework/appbase.h"

namespace {
const char kStartProgress[] = "start_progress";
const char kEndProgress[] = "end_progress";
}  // namespace

// The number picks how much of the progress pair is sent: 2 sends nothing, 3 starts without
// ending, and other numbers send both. It is returned unchanged in each case.
int AppBase::ValidateDefault(int32_t n) {
  switch (n) {
    case 2:
      break;
    case 3:
      emit writeProgress(QLatin1String(kStartProgress), 0);
      break;
    default:
      emit writeProgress(QLatin1String(kStartProgress), 0);
      emit writeProgress(QLatin1String(kEndProgress));
      break;
  }
  return n;
}

// The number affects only the return value here; the progress pair is sent in full even for 2 and
// 3.
int AppBase::ValidateHelp(int32_t n) {
  emit writeProgress(QLatin1String(kStartProgress), 0);
  emit writeProgress(QLatin1String(kEndProgress));
  return n;
}

// Whether a parameter key was given changes the script for 1 and 4. The message is left untouched
// where no text applies, as for 1 without a key.
int AppBase::ValidateParams(int32_t n, QString& message) {
  const QString paramkey = settings_.value(Key::ParamKey);
  switch (n) {
    case 0:
      // Runs the real command, so the result is whatever it returns and not necessarily 0.
      return ParamsCommand(message);
    case 1:
      // The warning and the missing report go out before the progress starts, and the message is
      // set only after it ends. Without a key, just the progress pair is sent.
      if (!paramkey.isEmpty()) {
        emit writeWarning(Key::Connection, QStringLiteral("Required parameter missing."));
        emit writeMissing(Key::Dsn, QStringLiteral("DSN missing or blank."));
      }
      emit writeProgress(QLatin1String(kStartProgress), 0);
      emit writeProgress(QLatin1String(kEndProgress));
      if (!paramkey.isEmpty()) {
        message = QStringLiteral(
            "Requirements for group were not met, ie missing/incorrect "
            "parameters.");
      }
      return 1;
    case 4:
      // The warning names the parameter at fault: the group without a key, otherwise the key
      // itself. A key of "abc" gives "abc does not exist in this App."
      if (paramkey.isEmpty()) {
        message = QStringLiteral("No parameters for this group");
        emit writeWarning(Key::Group, message);
      } else {
        message = paramkey + QStringLiteral(" does not exist in this App.");
        emit writeWarning(Key::ParamKey, message);
      }
      emit writeProgress(QLatin1String(kStartProgress), 0);
      emit writeProgress(QLatin1String(kEndProgress));
      return 4;
    default:
      return ValidateDefault(n);
  }
}

// Only 0 and 1 report on the group and set the message. The test result is sent between the start
// and the end of the progress.
int AppBase::ValidateTest(int32_t n, const QString& group, QString& message) {
  switch (n) {
    case 0:
      emit writeProgress(QLatin1String(kStartProgress), 0);
      emit writeProgressIncrement(QStringLiteral("Beginning test..."));
      message = QStringLiteral("Connection Successful.");
      emit writeTest(QStringLiteral("success"), group, message);
      emit writeProgress(QLatin1String(kEndProgress));
      return 0;
    case 1:
      emit writeProgress(QLatin1String(kStartProgress), 0);
      message = QStringLiteral("Parameter not valid.");
      emit writeTest(QStringLiteral("fail"), group, message);
      emit writeProgress(QLatin1String(kEndProgress));
      return 1;
    default:
      return ValidateDefault(n);
  }
}

// Does not share the default script: 1 starts at 1 instead of 0 and sends no end, while 3 does
// send the end that ValidateDefault leaves out.
int AppBase::ValidateVersion(int32_t n) {
  switch (n) {
    case 0:
      // The real version answer is the sample: it reads no file.
      return VersionCommand();
    case 1:
      emit writeProgress(QLatin1String(kStartProgress), 1);
      return 1;
    case 2:
      return 2;
    default:
      emit writeProgress(QLatin1String(kStartProgress), 0);
      emit writeProgress(QLatin1String(kEndProgress));
      return n;
  }
}

// This command and the two below have no script of their own, so 2 is silent and 3 leaves the
// progress open for them too.
int AppBase::ValidateRun(int32_t n) { return ValidateDefault(n); }

int AppBase::ValidateDefaults(int32_t n) { return ValidateDefault(n); }

int AppBase::ValidateOther(int32_t n) { return ValidateDefault(n); }
