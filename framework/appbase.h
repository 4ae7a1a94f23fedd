// The application object's base: identity, parameter registry, the commands'
// answers and the report signals. One per process; it owns every group list
// and every Param of its registry.
#pragma once

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>

#include "framework/param.h"

class LogManager;
class QDomElement;

// The plain form of a password value given in its scrambled "encode" form.
QString DecodeParamValue(const QString& text);

class AppBase : public QObject {
  Q_OBJECT

 public:
  AppBase();
  ~AppBase() override;

  // Virtual operations, in the order of their slots.

  // Runs after the status write of every finished command.
  virtual void FinishHook() = 0;
  // Writes the status files (when folder is not empty) and returns code;
  // a failure code instead when they could not be written, since the front
  // end then never learns the outcome from them.
  virtual int32_t Finish(int32_t code, const QString& folder, const QString& message);
  // False, after an error line on standard error, when the status file or
  // the finished marker could not be written.
  virtual bool WriteStatus(int32_t code, const QString& folder, const QString& message);
  // Called by the most-derived constructor once the identity is set.
  virtual void SetupAppInfo();
  virtual Param* addParam(const QString& group, const QString& key, const QString& paramname,
                          const QString& type, const QString& help, const QString& defaultValue);
  virtual int CheckMissing(const QStringList& keys);
  virtual int IsMissing(const QString& key);
  virtual int HelpCommand();
  virtual int ParamsCommand(QString& message);
  virtual int Run(int32_t mode) = 0;
  virtual int TestCommand(const QString& group, QString& message);
  virtual int VersionCommand();
  virtual int commandDefaults();
  virtual int TestGroup(const QString& group, QString& message) = 0;
  virtual int LoadListValues(const QString& key) = 0;
  virtual int LoadBridgeList(const QString& key);
  virtual int LoadDistrictList(const QString& key);
  virtual int LoadSchoolList(const QString& key);
  virtual int LoadYearList(const QString& key);
  virtual int ValidateHelp(int32_t n);
  virtual int ValidateParams(int32_t n, QString& message);
  virtual int ValidateTest(int32_t n, const QString& group, QString& message);
  // The validate answer of run; the base answers with ValidateDefault.
  virtual int ValidateRun(int32_t n);
  virtual int ValidateVersion(int32_t n);
  // The validate answer of defaults; ValidateDefault.
  virtual int ValidateDefaults(int32_t n);
  // A further validate answer that no command calls; ValidateDefault.
  virtual int ValidateOther(int32_t n);
  virtual void ImportLegacySettings(const QDomElement& element);
  // Emits writeError with the key "App Problem".
  virtual void ReportAppProblem(const QString& text);
  virtual QString ConfigSubfolder();
  virtual void AfterLegacySettings();
  virtual void DefineParams();
  virtual QString AppDataPath();

  // The folder that receives the status files of a command: the output
  // folder, except for "defaults", whose path names the configuration file
  // and whose status goes beside it.
  QString StatusFolder(const QString& command) const;

  // Parameter registry.
  Param* setParam(const QString& group, const QString& key, const QString& paramname,
                  const QString& type, const QString& help, const QString& defaultValue);
  QList<Param*>* GetGroup(const QString& group);
  Param* GetParam(const QString& key);
  Param* FindParamAnyEncoding(const QString& key);
  void AddRequiredSet(const QString& key, const QStringList& keys);
  void AddRequiredKey(const QString& key, const QString& prerequisite);
  int CheckRequirements(const QString& key);
  bool& SwitchValueAt(int n);

  // Information commands' helpers.
  int ParamValues(Param* p, QString& message);
  int FileValues(Param* p);
  int NumberValues(Param* p);
  int DateValues(Param* p);
  int CallUndefined(const QString& text);
  int ValidateDefault(int32_t n);

  // Logging.
  void SetLogStyle(const QString& style);
  void LogHeader(const QString& text);

 signals:
  void writeLog(int logLevel, const QString& message, const QString& method);
  void writeVersion(const QString& alias, const QString& version, const QString& minversion,
                    const QString& vname, const QString& guide);
  void writeParams(const QString& paramkey, const QString& type, const QString& paramname,
                   const QString& help, const QString& defaultValue);
  void writeHiddenParam(const QString& paramkey, const QString& paramvalue,
                        const QString& defaultValue);
  void writeList(const QString& type, const QString& paramkey, const QString& displaykey,
                 const QString& displayname, const QString& defaultValue);
  void writeTree(const QString& paramkey, const QString& displaykey, const QString& parentkey,
                 const QString& displayname, const QString& defaultValue);
  void writeHidden(const QString& paramkey, const QString& type, const QString& paramname,
                   const QString& help, const QString& defaultValue);
  void writeFile(const QString& paramkey, const QString& extension, const QString& defaultValue);
  void writeNumber(const QString& paramkey, const QString& extension, const QString& defaultValue);
  void writeDate(const QString& paramkey, const QString& startdate, const QString& enddate,
                 const QString& defaultValue);
  void writeTest(const QString& success, const QString& group, const QString& message);
  void writeStatus(const QString& success, const QString& date, const QString& message);
  void writeManage(const QString& success, const QString& message);
  void writeProgress(const QString& progress_type, int progress_total = -1);
  void writeProgressIncrement(const QString& progress_message = QString());
  void writeProgressWarning(const QString& progress_message = QString());
  void writeSetting(const QString& setting_type, int setting_total = -1);
  void writeSettingIncrement(const QString& setting_type, const QString& group, const QString& key,
                             const QString& value);
  void writeSettingIncrementGrouping(const QString& setting_type, const QString& group,
                                     const QString& key, const QString& value,
                                     const QString& grouping);
  void writeWarning(const QString& key, const QString& message);
  void writeMissing(const QString& paramkey, const QString& message);
  void writeError(const QString& key, const QString& message);
  void clearMessages();

 protected:
  // The handler of the Qt library's own messages once command processing
  // has installed it.
  static void qMessageOutput(QtMsgType type, const QMessageLogContext& context,
                             const QString& message);

  // The declaration steps that addParam of every layer shares: the key
  // lists, the password twin and the flag-name limit, then setParam. Log
  // lines carry the method text of the calling layer.
  Param* DeclareParam(const QString& method, const QString& group, const QString& key,
                      const QString& paramname, const QString& type, const QString& help,
                      const QString& defaultValue);

  // Identity.
  QString appTitle_;
  QString appType_;
  QString appShortName_;
  QString oldShortName_;
  QString appVersion_;
  QString appFrameworkVersion_;
  QString appMinVersion_;  // minimum front-end version
  QString appAlias_;
  QString appUserGuideFileName_;
  QString appFinishedFile_;
  QString appCopyright_;  // the year range
  QString appBuildDate_;

  QString logStyle_;  // only "extract" is remembered
  QString programPath_;
  LogManager* logManager_;

  // Registry.
  QStringList switchKeys_;
  QStringList valueKeys_;
  QMap<QString, QString> settings_;
  QMap<QString, bool> switches_;
  QMap<QString, QList<Param*>*> groups_;
  QMap<QString, Param*> paramsByKey_;
  QMap<QString, QList<QStringList>> requiredSets_;
  QMap<QString, QStringList> prerequisites_;
};
