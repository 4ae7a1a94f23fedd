// The framework's own parameters and requirement sets, and the declaration
// rules of the configuration layer.
#include "framework/qelconfig.h"

// Declares the parameter through DeclareParam, then adds the keys it depends on. The district
// check reads valueKeys_ at the moment of the call, so a district key must be registered before
// the school or year parameter; one that comes later adds no prerequisite to them. With a district
// known, the year gets two prerequisites, district first and then school; without one it gets
// school alone.
Param* QelConfig::addParam(const QString& group, const QString& key, const QString& paramname,
                           const QString& type, const QString& help, const QString& defaultValue) {
  Param* p = DeclareParam(QStringLiteral("QelConfig::addParam"), group, key, paramname, type, help,
                          defaultValue);
  if (p == nullptr) return nullptr;
  if (valueKeys_.contains(Key::District) && (key == Key::SchoolParam || key == Key::Year)) {
    AddPrerequisite(p, Key::District);
  }
  if (key == Key::Year) AddPrerequisite(p, Key::SchoolParam);
  return p;
}

void QelConfig::AddPrerequisite(Param* param, const QString& key) {
  if (param != nullptr) param->AddPrerequisite(key);
}

void QelConfig::DefineParams() {
  const QString global = Key::Global;
  const QString none;
  const QString allData = QStringLiteral("Extract All Data");
  const QString allDataHelp = QStringLiteral("Extract all available data.");
  // These three switches share one label and help text; ModeOfSwitches tells them apart. None of
  // them, or All alone, gives -1, Demo alone gives 1, and Att alone gives -1 & 2 = 2.
  addParam(global, Key::All, allData, ParamType::Switch, allDataHelp, none);
  addParam(global, Key::Att, allData, ParamType::Switch, allDataHelp, none);
  addParam(global, Key::Demo, allData, ParamType::Switch, allDataHelp, none);
  addParam(global, Key::HelpSwitch, QStringLiteral("Help"), ParamType::Switch,
           QStringLiteral("Show command line usage."), none);
  addParam(global, Key::Group, QStringLiteral("Group"), ParamType::Default,
           QStringLiteral("Set group."), none);
  addParam(global, Key::ParamKey, QStringLiteral("Param Key"), ParamType::Default,
           QStringLiteral("Return parameter information"), none);
  // The Folder type makes CleanUpValues normalise the separators, so C:\out" becomes C:/out/, and
  // makes NotUtf8PathRefusal check the value.
  addParam(global, Key::Path, QStringLiteral("YDE Folder"), ParamType::Folder,
           QStringLiteral("Set the YDE Folder"), none);
  // When left empty, PrepareRun logs into the output folder instead.
  addParam(global, Key::LogPath, QStringLiteral("Log Folder"), ParamType::Folder,
           QStringLiteral("Set the Log Folder"), none);
  addParam(global, Key::Log, QStringLiteral("Log"), ParamType::Default,
           QStringLiteral("Set the logging style."), none);
  // AnswerCommand reads this as a base-10 integer; an empty or non-numeric value runs the real
  // command.
  addParam(global, Key::Validate, QStringLiteral("Validate"), ParamType::Default,
           QStringLiteral("Validate command line interface features."), none);
  addParam(global, Key::InactiveDate, QStringLiteral("Inactive Date"), ParamType::Default,
           QStringLiteral("Include Inactive Staff and Students after this date."), none);
  addParam(global, Key::Year, QStringLiteral("SchoolYear"), ParamType::Default,
           QStringLiteral("School Year, hidden used for testing"), none);
  addParam(global, Key::Teacher, QStringLiteral("Teacher"), ParamType::BridgeList,
           QStringLiteral("List of teachers available in associated bridge"), none);

  AddRequiredSet(Key::Params, {Key::Group});
  AddRequiredSet(Key::Params, {Key::ParamKey});
  AddRequiredSet(Key::Test, {Key::Group});
  // PrepareRun locks this folder and writes its markers there.
  AddRequiredSet(Key::Run, {Key::Path});
  AddRequiredKey(Key::Run, Key::Connection);
  AddRequiredKey(Key::Run, Key::School);
}
