#include "engine/bridgebase.h"

#include <QDomElement>

#include "engine/expengine.h"

namespace {

AppTaskBase* NewBridgeTask() { return new ExpEngine(); }

}  // namespace

BridgeBase::BridgeBase() : QelConfig(&NewBridgeTask) {
  appTitle_ = QStringLiteral("Zentrova Data Extractor for Brennix");
  appType_ = QStringLiteral("Data Extractor");
  appShortName_ = QStringLiteral("Brennix");
  oldShortName_ = appShortName_;
  appVersion_ = QStringLiteral("3.1.0.0");
  appMinVersion_ = QStringLiteral("2.00.0033");
  appAlias_ = QStringLiteral("brennix");
  appUserGuideFileName_ = QStringLiteral("BrennixGuide.pdf");
  appFinishedFile_ = QStringLiteral("finished_bridge.tmp");
  appCopyright_ = QStringLiteral("2006") + QStringLiteral("-") +
                  QStringLiteral("2013");

  SetupAppInfo();

  const QString none;
  AddConnectionParam(QStringLiteral("dsnheader"),
                     QStringLiteral("Data Source Name and Login Information"),
                     ParamType::Header, none, none);
  AddConnectionParam(
      QStringLiteral("dsnlabel"),
      QStringLiteral("Please enter the Data Source Name of the ODBC Data "
                     "Source that you set up to connect to the SMS Database"),
      ParamType::Label, none, none);
  AddConnectionParam(Key::Dsn, QStringLiteral("ODBC DSN"), ParamType::Edit,
                     QStringLiteral("Name of DSN from existing Data Source"),
                     none);
  AddConnectionParam(Key::User, QStringLiteral("Username"), ParamType::Edit,
                     QStringLiteral("Username corresponding to ODBC DSN"),
                     none);
  AddConnectionParam(Key::PwdEncode, QStringLiteral("Password"),
                     ParamType::Password,
                     QStringLiteral("Password  corresponding to ODBC DSN"),
                     none);
  AddSchoolParam(QStringLiteral("schoolheader"),
                 QStringLiteral("School Information"), ParamType::Header, none,
                 none);
  AddSchoolParam(
      QStringLiteral("schoollabel"),
      QStringLiteral("Please select the Building Number of this school:"),
      ParamType::Label, none, none);
  AddSchoolParam(
      Key::SchoolParam, QStringLiteral("Building Number"),
      ParamType::SchoolList,
      QStringLiteral("Choose the School or Building number for your school"),
      none);

  emit writeLog(8, QStringLiteral("School Params set."),
                QStringLiteral("BridgeBase::BridgeBase"));

  AddRequiredSet(Key::School, {Key::SchoolParam});
  AddRequiredKey(Key::School, Key::Connection);
  AddRequiredSet(Key::Connection, {Key::Dsn, Key::User, Key::Pwd});
  AddRequiredSet(Key::Connection, {Key::Dsn, Key::User, Key::PwdEncode});
}

BridgeBase::~BridgeBase() = default;

Param* BridgeBase::AddConnectionParam(const QString& key,
                                      const QString& paramname,
                                      const QString& type, const QString& help,
                                      const QString& defaultValue) {
  return addParam(Key::Connection, key, paramname, type, help, defaultValue);
}

Param* BridgeBase::AddSchoolParam(const QString& key, const QString& paramname,
                                  const QString& type, const QString& help,
                                  const QString& defaultValue) {
  return addParam(Key::School, key, paramname, type, help, defaultValue);
}

// The source database is not reached yet, so both tests report the failure
// the front end expects when it cannot be reached.
int BridgeBase::TestGroup(const QString& group, QString& message) {
  emit writeProgressIncrement(QStringLiteral("Beginning test..."));
  const QString fail = QStringLiteral("fail");
  if (group == Key::Connection) {
    message = QStringLiteral("Connection Failed.");
    emit writeTest(fail, group, message);
    return 1;
  }
  if (group == Key::School) {
    message = QStringLiteral("Building Number Not Valid.");
    emit writeTest(fail, group, message);
    return 1;
  }
  message = QStringLiteral(
      "Group is undefined, there is a problem with the bridge, please report "
      "this problem to Zentrova Support.");
  emit writeError(QStringLiteral("Group Undefined"), message);
  return 1;
}

int BridgeBase::LoadBridgeList(const QString& key) {
  emit writeWarning(key, QStringLiteral("Loading Bridgelist failed.  Consult "
                                        "the logs to discover what the "
                                        "problem is."));
  return 1;
}

int BridgeBase::LoadDistrictList(const QString& key) {
  Q_UNUSED(key);
  emit writeWarning(QStringLiteral("Loading District Failed"),
                    QStringLiteral("Loading Districts failed.  Consult the "
                                   "logs to discover what the problem is."));
  return 1;
}

int BridgeBase::LoadSchoolList(const QString& key) {
  Q_UNUSED(key);
  emit writeWarning(QStringLiteral("Loading Schools Failed"),
                    QStringLiteral("Loading Schools failed.  Consult the logs "
                                   "to discover what the problem is."));
  return 1;
}

int BridgeBase::LoadYearList(const QString& key) {
  Q_UNUSED(key);
  emit writeWarning(QStringLiteral("Loading School Years Failed"),
                    QStringLiteral("Loading School Years failed.  Consult the "
                                   "logs to discover what the problem is."));
  return 1;
}

void BridgeBase::ImportLegacySettings(const QDomElement& element) {
  struct Mapping {
    const char* attribute;
    QString group;
    QString key;
  };
  const Mapping mappings[] = {
      {"QelImportFolder", QStringLiteral("default"), Key::Path},
      {"QelDSN", Key::Connection, Key::Dsn},
      {"QelUserName", Key::Connection, Key::User},
      {"QelPassword", Key::Connection, Key::PwdEncode},
      {"QelSchoolDistrict", Key::School, Key::District},
      {"SchoolNumber", Key::School, Key::SchoolParam},
  };
  const QString setting = QStringLiteral("setting");
  for (const Mapping& m : mappings) {
    emit writeSettingIncrement(
        setting, m.group, m.key,
        element.attribute(QLatin1String(m.attribute), QString()));
  }
}
