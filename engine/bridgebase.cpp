/*
 * Ties the settings framework to the extraction engine. The constructor sets the program's
 * identity and declares the parameters of the connection and school groups with what each group
 * requires. The test and list methods then read the values collected in settings_, hand them to
 * the engine and turn its answer into emitted lines plus a return code, 0 for success and 1 for
 * failure. Lists filled by the engine belong to the calling method, which must free their items on
 * both outcomes. ImportLegacySettings works without the engine and just renames attributes to
 * setting keys.
 */
#include "engine/bridgebase.h"

#include <QDomElement>

#include "engine/expengine.h"
#include "foundation/xstringpair.h"
#include "foundation/xstringtriple.h"
#include "foundation/xvector.h"
#include "writer/texthelpers.h"

namespace {

// Passed by address to the base constructor, which keeps the engine type out of bridgebase.h. The
// downcast in AsEngine holds only as long as this returns an ExpEngine.
AppTaskBase* NewBridgeTask() { return new ExpEngine(); }

// The task object is the engine: the factory above builds nothing else.
ExpEngine* AsEngine(AppTaskBase* task) { return static_cast<ExpEngine*>(task); }

}  // namespace

BridgeBase::BridgeBase() : QelConfig(&NewBridgeTask) {
  appTitle_ = QStringLiteral("Zentrova Data Extractor for Brennix");
  appType_ = QStringLiteral("Data Extractor");
  appShortName_ = QStringLiteral("Brennix");
  // Copied from appShortName_, so it has to follow that assignment.
  oldShortName_ = appShortName_;
  appVersion_ = QStringLiteral("3.1.0.0");
  appMinVersion_ = QStringLiteral("2.00.0033");
  appAlias_ = QStringLiteral("brennix");
  appUserGuideFileName_ = QStringLiteral("BrennixGuide.pdf");
  appFinishedFile_ = QStringLiteral("finished_bridge.tmp");
  appCopyright_ = QStringLiteral("2006") + QStringLiteral("-") + QStringLiteral("2013");

  SetupAppInfo();

  // Stands for an absent help text or default value. Header and label entries pass it for both,
  // since they show text and take no input.
  const QString none;
  // The order of these calls is the order of the group's parameter list, headers and labels
  // included. For the connection group that gives dsnheader, dsnlabel, dsn, user, pwdencode, which
  // the unit test checks.
  AddConnectionParam(QStringLiteral("dsnheader"),
                     QStringLiteral("Data Source Name and Login Information"), ParamType::Header,
                     none, none);
  AddConnectionParam(QStringLiteral("dsnlabel"),
                     QStringLiteral("Please enter the Data Source Name of the ODBC Data "
                                    "Source that you set up to connect to the SMS Database"),
                     ParamType::Label, none, none);
  AddConnectionParam(Key::Dsn, QStringLiteral("ODBC DSN"), ParamType::Edit,
                     QStringLiteral("Name of DSN from existing Data Source"), none);
  AddConnectionParam(Key::User, QStringLiteral("Username"), ParamType::Edit,
                     QStringLiteral("Username corresponding to ODBC DSN"), none);
  // The password field is kept under the pwdencode key, the same key that ImportLegacySettings
  // gives an imported password.
  AddConnectionParam(Key::PwdEncode, QStringLiteral("Password"), ParamType::Password,
                     QStringLiteral("Password  corresponding to ODBC DSN"), none);
  AddSchoolParam(QStringLiteral("schoolheader"), QStringLiteral("School Information"),
                 ParamType::Header, none, none);
  AddSchoolParam(QStringLiteral("schoollabel"),
                 QStringLiteral("Please select the Building Number of this school:"),
                 ParamType::Label, none, none);
  AddSchoolParam(Key::SchoolParam, QStringLiteral("Building Number"), ParamType::SchoolList,
                 QStringLiteral("Choose the School or Building number for your school"), none);

  emit writeLog(8, QStringLiteral("School Params set."), QStringLiteral("BridgeBase::BridgeBase"));

  // The school group needs its building number and is also tied to the connection group. The
  // connection group gets two sets that differ in the password key alone, pwd in one and pwdencode
  // in the other.
  AddRequiredSet(Key::School, {Key::SchoolParam});
  AddRequiredKey(Key::School, Key::Connection);
  AddRequiredSet(Key::Connection, {Key::Dsn, Key::User, Key::Pwd});
  AddRequiredSet(Key::Connection, {Key::Dsn, Key::User, Key::PwdEncode});
}

BridgeBase::~BridgeBase() = default;

// Fixes the group to connection and leaves the rest to addParam, whose Param is returned.
Param* BridgeBase::AddConnectionParam(const QString& key, const QString& paramname,
                                      const QString& type, const QString& help,
                                      const QString& defaultValue) {
  return addParam(Key::Connection, key, paramname, type, help, defaultValue);
}

Param* BridgeBase::AddSchoolParam(const QString& key, const QString& paramname, const QString& type,
                                  const QString& help, const QString& defaultValue) {
  return addParam(Key::School, key, paramname, type, help, defaultValue);
}

// Fills message on every path and returns 0 only when the engine accepts the values. A known group
// gets a test line, so a refused login gives "fail", the group, "Connection Failed." and 1. An
// unknown group gets an error line instead of a test line, and also 1.
int BridgeBase::TestGroup(const QString& group, QString& message) {
  emit writeProgressIncrement(QStringLiteral("Beginning test..."));
  const XString dsn = XStringFromQString(settings_.value(Key::Dsn));
  const XString user = XStringFromQString(settings_.value(Key::User));
  // The engine is given the value under pwd; the pwdencode entry is not read here.
  const XString pwd = XStringFromQString(settings_.value(Key::Pwd));
  if (group == Key::Connection) {
    if (AsEngine(engine_)->ValidateConnection(dsn, user, pwd)) {
      message = QStringLiteral("Connection Successful.");
      emit writeTest(QStringLiteral("success"), group, message);
      return 0;
    }
    message = QStringLiteral("Connection Failed.");
    emit writeTest(QStringLiteral("fail"), group, message);
    return 1;
  }
  if (group == Key::School) {
    const XString school = XStringFromQString(settings_.value(Key::SchoolParam));
    // Just the building number goes to the engine, unlike the connection test, which passes all
    // three login values.
    if (AsEngine(engine_)->ValidateSchoolNumber(school)) {
      message = QStringLiteral("Building Number Validated.");
      emit writeTest(QStringLiteral("success"), group, message);
      return 0;
    }
    message = QStringLiteral("Building Number Not Valid.");
    emit writeTest(QStringLiteral("fail"), group, message);
    return 1;
  }
  message = QStringLiteral(
      "Group is undefined, there is a problem with the bridge, please report "
      "this problem to Zentrova Support.");
  emit writeError(QStringLiteral("Group Undefined"), message);
  return 1;
}

int BridgeBase::LoadBridgeList(const QString& key) {
  // Holds XStringPair items of code and display name, ordered as XStrings. The vector does not
  // free them when it goes out of scope, hence the DeletePairs call before each return.
  XVector teachers(10, CompareXStrings);
  const bool loaded =
      AsEngine(engine_)->LoadBridgeList(teachers, XStringFromQString(key), settings_);
  if (!loaded) {
    // Pairs added before the engine gave up would leak without this call.
    DeletePairs(&teachers);
    emit writeWarning(key, QStringLiteral("Loading Bridgelist failed.  Consult "
                                          "the logs to discover what the "
                                          "problem is."));
    return 1;
  }
  const QString type = QStringLiteral("bridgelist");
  for (int32_t i = 0; i < teachers.Count(); ++i) {
    // Each element is viewed as an XString, the base the comparator works on, and then narrowed to
    // the pair derived from it.
    const XStringPair* teacher =
        static_cast<const XStringPair*>(static_cast<const XString*>(teachers.At(i)));
    emit writeList(type, key, QStringFromXString(teacher->Key()),
                   QStringFromXString(teacher->value), QString());
  }
  DeletePairs(&teachers);
  return 0;
}

// Makes no lookup: it emits the warning and returns 1 whatever the key or settings are.
int BridgeBase::LoadDistrictList(const QString& key) {
  Q_UNUSED(key);
  emit writeWarning(QStringLiteral("Loading District Failed"),
                    QStringLiteral("Loading Districts failed.  Consult the "
                                   "logs to discover what the problem is."));
  return 1;
}

// Emits one school_list line per school. An empty list from a successful load still returns 0,
// with no lines written.
int BridgeBase::LoadSchoolList(const QString& key) {
  XVector schools(10, CompareXStringTriples);
  const bool loaded =
      AsEngine(engine_)->LoadSchoolList(schools, XStringFromQString(settings_.value(Key::Dsn)),
                                        XStringFromQString(settings_.value(Key::User)),
                                        XStringFromQString(settings_.value(Key::Pwd)));
  if (!loaded) {
    XVector::DeleteTriples(&schools);
    emit writeWarning(QStringLiteral("Loading Schools Failed"),
                      QStringLiteral("Loading Schools failed.  Consult the logs "
                                     "to discover what the problem is."));
    return 1;
  }
  const QString type = QStringLiteral("school_list");
  for (int32_t i = 0; i < schools.Count(); ++i) {
    const XStringTriple* school = static_cast<const XStringTriple*>(schools.At(i));
    // The triple is key, name and display text. The first and third parts are written; the plain
    // name in the second is left out.
    emit writeList(type, key, QStringFromXString(school->first), QStringFromXString(school->third),
                   QString());
  }
  XVector::DeleteTriples(&schools);
  return 0;
}

// Like LoadDistrictList, reports failure without asking the engine.
int BridgeBase::LoadYearList(const QString& key) {
  Q_UNUSED(key);
  emit writeWarning(QStringLiteral("Loading School Years Failed"),
                    QStringLiteral("Loading School Years failed.  Consult the "
                                   "logs to discover what the problem is."));
  return 1;
}

// Emits one line for each row of the table, in table order, whether or not the element has the
// attribute. Attributes outside the table are ignored.
void BridgeBase::ImportLegacySettings(const QDomElement& element) {
  struct Mapping {
    const char* attribute;
    QString group;
    QString key;
  };
  // QelPassword maps to pwdencode rather than pwd because the imported value is already scrambled.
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
    // A missing attribute gives an empty value. Present ones are passed as they stand, blanks
    // included: SchoolNumber=" 12 " arrives as " 12 ".
    emit writeSettingIncrement(setting, m.group, m.key,
                               element.attribute(QLatin1String(m.attribute), QString()));
  }
}
