#include "writer/bridgetaskbase.h"

#include <QDir>

#include <exception>

#include "foundation/xdatetime.h"
#include "foundation/xexception.h"
#include "foundation/xstringtriple.h"
#include "framework/logmanager.h"
#include "framework/markerfiles.h"
#include "platform/pclock.h"
#include "platform/pfilereplace.h"
#include "writer/schoolconfig.h"
#include "writer/texthelpers.h"

namespace {

// A run state that no read can take as a file (a link, a folder or a pipe
// under its name, left by a restore or another program) would fail or hold
// every later run. It goes aside, so this run reads it as missing and
// writes it anew; the warning says what was found. Empty when the name
// holds a regular file or nothing.
QString SetAsideUnreadableRunState(const XPath& folder) {
  const XPath file = SchoolConfig::File(folder);
  const QString path = QStringFromXString(XString(file.Text()));
  const QString what = NotAFileText(path);
  if (what.isEmpty()) return QString();
  XPath aside(file);
  aside.SetFileName("SchoolConfig-unreadable-" + XDateTime::Now().Format("YYYYMMDDHHNNSS") +
                    ".xml");
  int32_t error = 0;
  const QString moved =
      PFileRenameNoReplace(file.Text(), aside.Text(), &error)
          ? QStringLiteral("it was moved to ") + QStringFromXString(XString(aside.Text()))
          : QStringLiteral("it could not be moved aside (error ") + QString::number(error) +
                QLatin1Char(')');
  return QStringLiteral("The run state ") + path + QStringLiteral(" is ") + what +
         QStringLiteral(", not a file; ") + moved +
         QStringLiteral(". This run reads no run state and writes it anew.");
}

}  // namespace

BridgeTaskBase::BridgeTaskBase()
    : settings_(nullptr), updateFile_(nullptr), configEntries_(5, &CompareXStringTriples) {
  setupTotal_ = 0;
  lookupTableTotal_ = 0;
  importTotal_ = 0;
  periodAttendanceTotal_ = 0;
  dailyAttendanceTotal_ = 0;
  progressTotal_ = 0;
  logManager_ = LogManager::Current();
}

BridgeTaskBase::~BridgeTaskBase() { XVector::DeleteTriples(&configEntries_); }

bool BridgeTaskBase::LoadList(const QString& /*listType*/, const QString& /*key*/,
                              const QString& /*filter*/, const QString& /*defaultValue*/) {
  return ReportNotSetUp(QStringLiteral("BridgeTaskBase::LoadList"));
}

bool BridgeTaskBase::Execute(QMap<QString, QString> settings, int32_t mode) {
  Log(LogProgress, "", "Starting Execution...");
  bool ok = false;
  try {
    settings_ = &settings;
    if (!SetYDEFolder(settings.value(QStringLiteral("path")))) {
      settings_ = nullptr;
      return false;
    }
    emit writeLog(
        LogInformational,
        QStringLiteral("YDE Folder is: ") + QStringFromXString(XString(ydeFolder_.Text())),
        QString());

    const QString setAside = SetAsideUnreadableRunState(ydeFolder_);
    if (!setAside.isEmpty()) emit writeLog(LogWarning, setAside, QString());
    updateDate_ = SchoolConfig::ReadUpdateDate(ydeFolder_);
    updateDateTime_ = SchoolConfig::ReadUpdateDateTime(ydeFolder_);
    emit writeLog(
        LogInformational,
        QStringLiteral("Update Date is: ") + QStringFromXString(updateDate_.Format("MMM DD YYYY")),
        QString());

    progressTotal_ = CalculateProgressSize(mode);
    emit writeProgress(QStringLiteral("start_progress"), progressTotal_);

    ok = Run(settings, mode);
    if (!ok) {
      Log(LogProgress, "", "Bridge execution failed, consult logs for more information.");
    }
  } catch (const XException& e) {
    emit writeLog(LogError, QStringFromXString(XString(e.what())), QString());
    ok = false;
  } catch (...) {
    // Whatever else escapes the run still ends as a reported failure.
    emit writeLog(LogError,
                  QStringLiteral("Execute failed for an unkown reason, please "
                                 "consult Zentrova support."),
                  QString());
    ok = false;
  }
  // The map dies with this call.
  settings_ = nullptr;
  return ok;
}

int32_t BridgeTaskBase::CalculateProgressSize(int32_t mode) {
  const QString method = QStringLiteral("BridgeTaskBase::CalculateProgressSize");
  struct Count {
    int32_t value;
    const char* message;
  };
  const Count counts[] = {
      {setupTotal_, "Calculating Progress Size: Setup total is 0 or less"},
      {lookupTableTotal_, "Calculating Progress Size: LUT total is 0 or less"},
      {importTotal_, "Calculating Progress Size: Import total is 0 or less"},
      {dailyAttendanceTotal_, "Calculating Progress Size: Daily Att total is 0 or less"},
      {periodAttendanceTotal_, "Calculating Progress Size: Period Att total is 0 or less"},
  };
  for (const Count& count : counts) {
    if (count.value < 1) {
      emit writeLog(LogInformational, QString::fromLatin1(count.message), method);
    }
  }

  int32_t total = setupTotal_ + lookupTableTotal_ + 2;
  if ((mode & 1) != 0) total += importTotal_;
  if ((mode & 2) == 0) return total;

  const PClockTime now = PClockNow();
  const XDate today(XDate::FromYMD(now.day, now.year, now.month));
  // Without a folder there is no run state to read.
  XDate start = ydeFolder_.IsEmpty() ? XDate() : SchoolConfig::ReadUpdateDate(ydeFolder_);
  if (start.IsNull()) {
    // The school year's attendance starts early in September.
    const int32_t year = now.month >= 9 ? now.year : now.year - 1;
    start = XDate(XDate::FromYMD(3, year, 9));
  }

  int32_t windows = 1;
  if (!start.IsNull() && !today.IsNull() && start.Number() < today.Number())
    windows = (today.Number() - start.Number()) / 6;
  if (windows < 1) windows = 1;

  int32_t dailyPart = 0;
  if (Setting(QStringLiteral("filterdaily")) != QLatin1String("true") && dailyAttendanceTotal_ > 0)
    dailyPart = windows * dailyAttendanceTotal_ + 1;
  int32_t periodPart = 0;
  if (Setting(QStringLiteral("filterperiod")) != QLatin1String("true") &&
      periodAttendanceTotal_ > 0)
    periodPart = windows * periodAttendanceTotal_ + 1;
  return total + dailyPart + periodPart;
}

bool BridgeTaskBase::SetYDEFolder(const QString& path) {
  const QString method = QStringLiteral("BridgeTaskBase::SetYDEFolder");
  const QDir dir(path);
  const QString absolute = dir.absolutePath();
  QString failure;
  if (!QDir().mkpath(absolute)) {
    failure = QStringLiteral("Could not create yde folder: ") + absolute;
  } else {
    XString text = XStringFromQString(absolute);
    if (QStringFromXString(text) != absolute) {
      // The files are opened through 8-bit paths: a name they cannot hold
      // would send every file to a look-alike folder while the status in
      // the named one reads "Succeeded".
      failure = QStringLiteral("Could not use yde folder: ") + absolute +
                QStringLiteral(" (its name holds a character without a Windows-1252 code)");
    } else {
      if (text.IsEmpty() || text.Text()[text.Length() - 1] != '/') text += "/";
      try {
        ydeFolder_.Set(text);
        return true;
      } catch (const XException& e) {
        // Too long for a path: refused like a folder that cannot be made.
        failure = QStringFromXString(XString(e.what()));
      }
    }
  }
  emit writeLog(LogError, failure, method);
  emit writeError(QStringLiteral("file"), failure);
  return false;
}

void BridgeTaskBase::Log(int32_t level, const XString& method, const XString& message) {
  const QString text = QStringFromXString(message);
  if (level == LogProgress) emit writeProgressIncrement(text);
  if (level == LogProgressWarning) emit writeProgressWarning(text);
  emit writeLog(level, text, QStringFromXString(method));
}

void BridgeTaskBase::LogAndThrow(int32_t level, const XString& method, const XString& message) {
  Log(level, method, message);
  throw XException(message.Text(), 0);
}

void BridgeTaskBase::PutJobText(const XString& text) {
  const QString job = QStringFromXString(text);
  emit writeProgressIncrement(job);
  emit writeLog(LogInformational, job, QStringLiteral("BridgeTaskBase::PutJobText"));
}

XString BridgeTaskBase::TimeStampText() {
  exportDateTime_ = XDateTime::Now();
  return exportDateTime_.Format("dd/mm/yyyy|hh:nn:ss") + " ";
}

QString BridgeTaskBase::Setting(const QString& key) const {
  return settings_ == nullptr ? QString() : settings_->value(key);
}
