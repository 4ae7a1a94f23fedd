// The information commands: help, params (a group's parameters or one
// parameter's allowed values), test and version.
#include "framework/appbase.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {

const char kStartProgress[] = "start_progress";
const char kEndProgress[] = "end_progress";

// The folder that holds the program, with forward slashes and no trailing
// slash.
QString ApplicationFolder(const QString& programPath) {
  QString folder;
  // applicationDirPath needs a living application object. Without one the folder comes from
  // programPath, and a relative path is resolved against the current directory.
  if (QCoreApplication::instance() != nullptr) {
    folder = QCoreApplication::applicationDirPath();
  } else {
    folder = QFileInfo(programPath).absolutePath();
  }
  // The size test in the loop keeps a lone "/" from being chopped to nothing; "/opt/app/" becomes
  // "/opt/app".
  folder = QDir::fromNativeSeparators(folder);
  while (folder.size() > 1 && folder.endsWith(QLatin1Char('/'))) folder.chop(1);
  return folder;
}

}  // namespace

// The base has no help content: it answers with an empty progress pair and 1, so a class that
// offers help has to override this.
int AppBase::HelpCommand() {
  emit writeProgress(QLatin1String(kStartProgress), 0);
  emit writeProgress(QLatin1String(kEndProgress));
  return 1;
}

// Answers one of two questions. Without a paramkey it lists the parameters of the group; with one
// it checks the group's and the parameter's requirements and hands over to ParamValues. The
// paramkey wins when both are set. Failures found here fill message for the caller and still send
// a complete progress pair.
int AppBase::ParamsCommand(QString& message) {
  const QString paramkey = settings_.value(Key::ParamKey);
  if (paramkey.isEmpty()) {
    QList<Param*>* list = GetGroup(settings_.value(Key::Group));
    if (list != nullptr) {
      // The total is the number of rows that follow. A group that exists but is empty is a success
      // with total 0; only an unknown group is a failure.
      emit writeProgress(QLatin1String(kStartProgress), static_cast<int>(list->size()));
      for (const Param* p : std::as_const(*list)) {
        emit writeParams(p->key, p->type, p->paramname, p->help, p->defaultValue);
      }
      emit writeProgress(QLatin1String(kEndProgress));
      return 0;
    }
    message = QStringLiteral("No parameters for this group");
    emit writeWarning(Key::Group, message);
    emit writeProgress(QLatin1String(kStartProgress), 0);
    emit writeProgress(QLatin1String(kEndProgress));
    return 1;
  }

  Param* p = GetParam(paramkey);
  if (p == nullptr) {
    message = paramkey + QStringLiteral(" does not exist in this Application.");
    emit writeWarning(Key::ParamKey, message);
    emit writeProgress(QLatin1String(kStartProgress), 0);
    emit writeProgress(QLatin1String(kEndProgress));
    return 1;
  }
  // Requirements are looked up by the parameter's group here and by the parameter itself further
  // down. The first one that fails ends the command, and its own code is returned rather than a
  // fixed 1.
  const QStringList groupPrerequisites = prerequisites_.value(p->group);
  for (const QString& prerequisite : groupPrerequisites) {
    if (prerequisite.isEmpty()) continue;
    const int r = CheckRequirements(prerequisite);
    if (r != 0) {
      emit writeProgress(QLatin1String(kStartProgress), 0);
      emit writeProgress(QLatin1String(kEndProgress));
      message = QStringLiteral(
          "Requirements for group were not met, ie missing/incorrect "
          "parameters.");
      return r;
    }
  }
  // The parameter's own prerequisites are checked after the group's, so a group failure hides this
  // one.
  const int c = CheckMissing(p->PrerequisiteKeys());
  if (c != 0) {
    message = QStringLiteral("Required params missing.");
    emit writeWarning(Key::Params, message);
    emit writeProgress(QLatin1String(kStartProgress), 0);
    emit writeProgress(QLatin1String(kEndProgress));
    return c;
  }
  // Emitted only once the checks have passed; the failure answers above return without it, so
  // their warnings are not followed by a clear.
  emit clearMessages();
  return ParamValues(p, message);
}

// Has two modes. When the validate setting is a whole number, fixed sample rows go out without
// progress lines and that number is returned, so "6" returns 6. Otherwise the provider for the
// type runs between a start and an end line and its result is returned.
int AppBase::ParamValues(Param* p, QString& message) {
  const QString& key = p->key;
  const QString& type = p->type;
  const QString none;
  bool validateMode = false;
  // toInt leaves validateMode false for a missing, empty or non-numeric setting, so the real
  // values are the default. "0" counts as a number and selects the sample rows.
  const int v = settings_.value(Key::Validate).toInt(&validateMode, 10);

  // Sends only the closing progress line, since the live path has already sent the opening one. In
  // validate mode, which has no opening line, the closing line stands alone.
  auto noHandler = [&]() {
    message = QStringLiteral("No parameter return set for type: ") + type;
    emit writeError(QStringLiteral("No Parameter Return Type Set"), message);
    emit writeProgress(QLatin1String(kEndProgress));
    return 1;
  };

  if (validateMode) {
    // Sample rows for trying out a front end. Only the "bridgelist" rows
    // carry their own list type.
    const QString yearList = ParamType::YearList;
    if (type == ParamType::List) {
      emit writeList(yearList, key, QStringLiteral("1"), QStringLiteral("List 1"), none);
      emit writeList(yearList, key, QStringLiteral("2"), QStringLiteral("List 2"), none);
      emit writeList(yearList, key, QStringLiteral("3"), QStringLiteral("List 3"), none);
    } else if (type == ParamType::BridgeList) {
      emit writeList(ParamType::BridgeList, key, QStringLiteral("1"),
                     QStringLiteral("Abbott, Grace"), none);
      emit writeList(ParamType::BridgeList, key, QStringLiteral("2"),
                     QStringLiteral("Bennett, Samuel"), none);
      emit writeList(ParamType::BridgeList, key, QStringLiteral("3"),
                     QStringLiteral("Carver, Lena"), none);
    } else if (type == ParamType::DistrictList) {
      emit writeList(yearList, key, QStringLiteral("1"), QStringLiteral("First District (1)"),
                     none);
      emit writeList(yearList, key, QStringLiteral("2"), QStringLiteral("Second District (2)"),
                     none);
      emit writeList(yearList, key, QStringLiteral("3"), QStringLiteral("Third District (3)"),
                     none);
    } else if (type == ParamType::SchoolList) {
      emit writeList(yearList, key, QStringLiteral("1"), QStringLiteral("Elementary (1)"), none);
      emit writeList(yearList, key, QStringLiteral("2"), QStringLiteral("Middle (2)"), none);
      emit writeList(yearList, key, QStringLiteral("3"), QStringLiteral("High School (3)"), none);
    } else if (type == ParamType::YearList) {
      emit writeList(yearList, key, QStringLiteral("2008"), QStringLiteral("2008-2009"), none);
      emit writeList(yearList, key, QStringLiteral("2009"), QStringLiteral("2009-2010"), none);
      emit writeList(yearList, key, QStringLiteral("2010"), QStringLiteral("2010-2011"), none);
    } else if (type == ParamType::File) {
      emit writeFile(key, QStringLiteral("*.dat"), none);
      emit writeFile(key, QStringLiteral("*.exe"), none);
      emit writeFile(key, QStringLiteral("*.*"), none);
    } else if (type == ParamType::Number) {
      emit writeNumber(key, QStringLiteral("min=3"), none);
      emit writeNumber(key, QStringLiteral("max=9"), none);
    } else if (type == ParamType::Date) {
      emit writeDate(key, QStringLiteral("2009-09-08"), QStringLiteral("2010-06-18"), none);
    } else {
      return noHandler();
    }
    return v;
  }

  // Sent before the provider runs, so that its rows fall inside the pair. The total is 0 because
  // the number of rows is not known yet.
  emit writeProgress(QLatin1String(kStartProgress), 0);
  int result = 0;
  // Providers are virtual and may throw anything, so the handler below catches every type. Control
  // then still reaches the closing progress line; rows sent before the throw stay in the output.
  try {
    if (type == ParamType::List) {
      result = LoadListValues(key);
    } else if (type == ParamType::BridgeList) {
      result = LoadBridgeList(key);
    } else if (type == ParamType::DistrictList) {
      result = LoadDistrictList(key);
    } else if (type == ParamType::SchoolList) {
      result = LoadSchoolList(key);
    } else if (type == ParamType::YearList) {
      result = LoadYearList(key);
    } else if (type == ParamType::File) {
      result = FileValues(p);
    } else if (type == ParamType::Number) {
      result = NumberValues(p);
    } else if (type == ParamType::Date) {
      result = DateValues(p);
    } else {
      // Returns directly, because noHandler has already sent the closing line and falling through
      // would send it twice.
      return noHandler();
    }
  } catch (...) {
    message = QStringLiteral(
        "Application threw an uncaught exception, please contact Zentrova "
        "Software Support to fix this issue.");
    emit writeError(QStringLiteral("App Problem"), message);
    result = 1;
  }
  emit writeProgress(QLatin1String(kEndProgress));
  return result;
}

// Sends one row per value. A parameter without values gives no rows and still counts as success.
int AppBase::FileValues(Param* p) {
  const QStringList values = p->Values();
  for (const QString& value : values) emit writeFile(p->key, value, QString());
  return 0;
}

// Each value is passed on as text and is not parsed, so a bound keeps its written form, as in
// "min=3".
int AppBase::NumberValues(Param* p) {
  const QStringList values = p->Values();
  for (const QString& value : values) {
    emit writeNumber(p->key, value, QString());
  }
  return 0;
}

// The number of values decides their meaning: two are the start and end date, three add the
// default date, and none gives no row but succeeds. One value or more than three is reported as an
// error and returns 1.
int AppBase::DateValues(Param* p) {
  const QStringList values = p->Values();
  switch (values.size()) {
    case 0:
      return 0;
    case 2:
      emit writeDate(p->key, values.at(0), values.at(1), QString());
      return 0;
    case 3:
      emit writeDate(p->key, values.at(0), values.at(1), values.at(2));
      return 0;
    default:
      emit writeError(
          QStringLiteral("Date Settings Incorrect"),
          QStringLiteral("Incorrect application settings for this date parameter: ") + p->key);
      return 1;
  }
}

// The group name doubles as the key for the requirements check. A test line is sent here only when
// that check fails; once TestGroup runs, reporting its outcome is up to the override.
int AppBase::TestCommand(const QString& group, QString& message) {
  emit writeProgress(QLatin1String(kStartProgress), 0);
  const int r = CheckRequirements(group);
  if (r != 0) {
    message = QStringLiteral("Parameter not valid.");
    emit writeTest(QStringLiteral("fail"), group, message);
    emit writeProgress(QLatin1String(kEndProgress));
    return r;
  }
  int result = 0;
  try {
    result = TestGroup(group, message);
  } catch (...) {
    // Replaces whatever message TestGroup had set before it threw. Unlike the text in ParamValues,
    // this one begins with the application type.
    message = appType_ + QStringLiteral(
                             " threw an uncaught exception, please contact Zentrova "
                             "Software Support to fix this issue.");
    emit writeError(appType_ + QStringLiteral(" Problem"), message);
    result = 1;
  }
  emit writeProgress(QLatin1String(kEndProgress));
  return result;
}

// Sends a single row, hence the total of 1. With the default identity the name is "Brennix (Data
// Extractor)"; the type "Provider" leaves just "Brennix".
int AppBase::VersionCommand() {
  emit writeProgress(QLatin1String(kStartProgress), 1);
  const QString name = appType_ == QLatin1String("Provider")
                           ? appShortName_
                           : appShortName_ + QStringLiteral(" (") + appType_ + QStringLiteral(")");
  // The guide is expected in a help folder beside the program. Its existence is not checked, so
  // the path is reported either way.
  const QString guide =
      ApplicationFolder(programPath_) + QStringLiteral("/help/") + appUserGuideFileName_;
  emit writeVersion(appAlias_, appVersion_, appMinVersion_, name, guide);
  emit writeProgress(QLatin1String(kEndProgress));
  return 0;
}

// The shared answer for providers that a class has not supplied: a warning naming the parameter
// key, and 1 as the failure code.
int AppBase::CallUndefined(const QString& text) {
  emit writeWarning(QStringLiteral("Not defined"),
                    QStringLiteral("Tried to call undefined method: ") + text);
  return 1;
}

// These four defaults let a class override only the list types it offers. Declaring a parameter of
// another list type still works, but asking for its values gives the warning and 1.
int AppBase::LoadBridgeList(const QString& key) { return CallUndefined(key); }

int AppBase::LoadDistrictList(const QString& key) { return CallUndefined(key); }

int AppBase::LoadSchoolList(const QString& key) { return CallUndefined(key); }

int AppBase::LoadYearList(const QString& key) { return CallUndefined(key); }
