// The task layer every extraction run goes through: the run driver Execute,
// the progress total, the output (YDE) folder and the run-state members that
// the writer saves at the end of a run. Later layers log, fail and show job
// texts through Log, LogAndThrow and PutJobText. Nothing handed out is owned
// by the caller.
#pragma once

#include <QMap>
#include <QString>

#include <cstdint>

#include "foundation/xdate.h"
#include "foundation/xdatetime.h"
#include "foundation/xpath.h"
#include "foundation/xstring.h"
#include "foundation/xvector.h"
#include "framework/apptaskbase.h"

class XTextFile;

class BridgeTaskBase : public AppTaskBase {
  Q_OBJECT

 public:
  BridgeTaskBase();
  ~BridgeTaskBase() override;

  // Setup + lookup tables + 2, the import total with mode bit 1, and the
  // attendance parts scaled by the number of six-day windows since the last
  // update with mode bit 2. Logs each count that is 0 or less.
  int32_t CalculateProgressSize(int32_t mode) override;
  // Not set up in this program: reports so and returns false.
  bool LoadList(const QString& listType, const QString& key, const QString& filter,
                const QString& defaultValue) override;
  // The run driver: makes the output folder, reads the last update date,
  // emits the progress total and calls Run. Catches every exception, logs
  // it and returns false; never raises.
  bool Execute(QMap<QString, QString> settings, int32_t mode) override;

  // Creates the folder (with its parents; relative to the current folder
  // when relative) and stores its absolute path ending in a separator.
  // False, with an error line, when it cannot be created or its path has
  // no Windows-1252 form.
  bool SetYDEFolder(const QString& path);

  // Emits writeLog; at level 5 a progress increment first, at level 6 a
  // progress warning first.
  void Log(int32_t level, const XString& method, const XString& message);
  // Log, then raises XException with the message and code 0.
  [[noreturn]] void LogAndThrow(int32_t level, const XString& method, const XString& message);
  // A progress increment with the text and a level-7 log line.
  void PutJobText(const XString& text);
  // Sets the export date-time to now and returns it as
  // "dd/mm/yyyy|hh:nn:ss" followed by one blank.
  XString TimeStampText();

  // The value of a setting of the running Execute; "" when absent or when
  // no run is under way.
  QString Setting(const QString& key) const;

  const XPath& YDEFolder() const { return ydeFolder_; }
  const XDate& UpdateDate() const { return updateDate_; }
  const XDateTime& UpdateDateTime() const { return updateDateTime_; }
  const XString& Alias() const { return alias_; }
  void SetAlias(const XString& alias) { alias_ = alias; }

 protected:
  // Points at the settings argument of the running Execute; null otherwise.
  QMap<QString, QString>* settings_;
  // The output folder, absolute and ending in '/'; empty until set.
  XPath ydeFolder_;
  XTextFile* updateFile_;  // the open update file, not owned; null when none
  // "UpdateDate" and "UpdateDateTime" of the run state; null at construction.
  XDate updateDate_;
  XDateTime updateDateTime_;
  // Run-state entries (XStringTriple: element, attribute, value), kept in
  // the order of CompareXStringTriples.
  XVector configEntries_;
  XString alias_;             // saved as "Qel"; replaces the application alias
  XString schoolNumber_;      // saved as "LastSchoolNumber"
  XString district_;          // saved as "LastDistrict"; nothing sets it
  XString schoolYear_;        // saved as "LastSchoolYear"
  XDateTime exportDateTime_;  // set when the export-date pragma is written
};
