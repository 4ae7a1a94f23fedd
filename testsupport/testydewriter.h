// Test code only: a YDEWriter whose data source is a list of rows held in
// memory, with value getters and a row filter of its own, a record of every
// report it emits, a look into its attendance cache, and its protected
// members open to the test.
#pragma once

#include <QMap>
#include <QObject>
#include <QString>

#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/xexception.h"
#include "foundation/xtextfile.h"
#include "libraries/sqlitewrapper/cpp/query.h"
#include "writer/dataaccessfield.h"
#include "writer/ydewriter.h"

// A query field that names the index of its value in a fed row.
class FedField : public DataAccessField {
 public:
  FedField(const char* name, size_t index) : name_(name), index_(index) {}
  const XString& GetName() const override { return name_; }
  size_t Index() const { return index_; }

 private:
  XString name_;
  size_t index_;
};

class TestYDEWriter : public YDEWriter {
 public:
  struct LogLine {
    int level;
    std::string method;
    std::string message;
  };
  // How the failing getter fails.
  enum Failure { kFailXException, kFailText, kFailOther };

  TestYDEWriter() {
    own_.push_back(connect(this, &AppTaskBase::writeLog,
                           [this](int level, const QString& message, const QString& method) {
                             logs.push_back({level, method.toStdString(), message.toStdString()});
                             lines.push_back(std::to_string(level) + " [" + method.toStdString() +
                                             "] " + message.toStdString());
                           }));
    own_.push_back(
        connect(this, &AppTaskBase::writeProgressIncrement,
                [this](const QString& message) { increments.push_back(message.toStdString()); }));
    own_.push_back(
        connect(this, &AppTaskBase::writeProgress, [this](const QString& type, int total) {
          progress.push_back(type.toStdString() + " " + std::to_string(total));
        }));
    settings_ = &settings;
  }
  // The writer's destructor still reports; these records are gone by then.
  ~TestYDEWriter() override {
    for (const QMetaObject::Connection& c : own_) disconnect(c);
    settings_ = nullptr;
  }

  // ---- the data source ----
  void FilterAttendance(const XDate&, const XDate&) override {}
  void ResetFilterFields() override {}
  void ExportCachedAttendance() override {}
  bool OpenTable(bool run) override {
    ++opened;
    openedWithRun = run;
    row = 0;
    return true;
  }
  bool GetFirstRecord() override {
    row = 0;
    return row < rows.size();
  }
  bool GetNextRecord() override {
    ++row;
    return row < rows.size();
  }
  void ClearQuery() override {}
  XString BuildQuery() override { return XString("SELECT * FROM Fed"); }
  const XString& GetDSN() override { return dsn; }

  // ---- getters and filters handed to the table writer ----
  // The current row's value of the current column's field.
  XString FieldValue() {
    ++getterCalls;
    const FedField* field = static_cast<const FedField*>(CurrentColumn()->field);
    return XString(rows[row][field->Index()].c_str());
  }
  // The current row's first and second value.
  XString First() { return rows[row][0].c_str(); }
  XString Second() { return rows[row][1].c_str(); }
  // Fails on the row failRow (counted from 0), otherwise gives "ok".
  XString FailingValue() {
    if (row == failRow) {
      if (failure == kFailXException) ThrowError(0, "boom");
      if (failure == kFailText) throw "plain failure";
      throw std::runtime_error("other");
    }
    return XString("ok");
  }
  // Keeps the rows whose first value is not "skip".
  bool KeepRow() {
    ++filterCalls;
    return rows[row][0] != "skip";
  }

  static ValueGetter Value() { return static_cast<ValueGetter>(&TestYDEWriter::FieldValue); }
  static ValueGetter Failing() { return static_cast<ValueGetter>(&TestYDEWriter::FailingValue); }
  static RowFilter Keep() { return static_cast<RowFilter>(&TestYDEWriter::KeepRow); }

  // A getter column reading value index of each row.
  void AddValueColumn(const char* name, size_t index) {
    fields.push_back(std::make_unique<FedField>(name, index));
    AddColumn(fields.back().get(), XString(name), Value(), kColumnNothing);
  }

  // ---- reaching the writer's state ----
  void SetFolder(const std::string& folder) { ydeFolder_.Set(folder.c_str()); }
  void SetFolders(const std::string& yde, const std::string& global) {
    ydeFolder_.Set(yde.c_str());
    globalFolder_.Set(global.c_str());
  }
  // The file of the open attendance cache; "" when none is open.
  std::string OpenAttendanceFile() {
    if (!attendanceDb_.IsOpen()) return "";
    sqlite::Query query(attendanceDb_);
    query.Prepare("PRAGMA database_list");
    query.Step();
    return query.StringColumn(query.FindColumn("file"));
  }
  // The configuration of a run into folder, as SaveBridgeConfig saves it
  // and CheckBridgeConfigChanged compares it.
  void ConfigureRun(const XPath& folder) {
    ydeFolder_ = folder;
    settings["appVersion_"] = "3.1.0.0";
    dsn = "Brennix";
    SetAlias("brennix");
    schoolNumber_ = "'042'";
    schoolYear_ = "'2013-2014'";
  }
  // Settings as a running Execute would hand them out, in place of settings.
  void UseSettings(QMap<QString, QString>* other) { settings_ = other; }
  void SetUpdateFile(XTextFile* file, const XPath& target) {
    updateMode_ = true;
    updateFile_ = file;
    updateFilePath_ = target;
  }
  XTextFile* OpenUpdate() const { return updateFile_; }
  const XDate& Update() const { return updateDate_; }
  void SetUpdate(const XDate& date) { updateDate_ = date; }
  const XVector& DailyHeaderNames() const { return m_dailyHeaderNames; }

  // The messages logged at the level, in order.
  std::vector<std::string> Messages(int level) const {
    std::vector<std::string> out;
    for (const LogLine& line : logs) {
      if (line.level == level) out.push_back(line.message);
    }
    return out;
  }
  bool Logged(int level, const std::string& message) const {
    for (const LogLine& line : logs) {
      if (line.level == level && line.message == message) return true;
    }
    return false;
  }
  // At any level.
  bool Logged(const std::string& message) const {
    for (const LogLine& line : logs) {
      if (line.message == message) return true;
    }
    return false;
  }
  // One of lines.
  bool LoggedLine(const std::string& line) const {
    for (const std::string& l : lines) {
      if (l == line) return true;
    }
    return false;
  }

  using BridgeTaskBase::alias_;
  using BridgeTaskBase::configEntries_;
  using BridgeTaskBase::district_;
  using BridgeTaskBase::exportDateTime_;
  using BridgeTaskBase::schoolNumber_;
  using BridgeTaskBase::schoolYear_;
  using BridgeTaskBase::updateDate_;
  using BridgeTaskBase::updateDateTime_;
  using BridgeTaskBase::updateFile_;
  using BridgeTaskBase::ydeFolder_;
  using YDEWriter::attendanceDoesntCreateDates_;
  using YDEWriter::crsKeyInSecKey_;
  using YDEWriter::customFieldLists_;
  using YDEWriter::dateFormat_;
  using YDEWriter::exportSource_;
  using YDEWriter::globalFolder_;
  using YDEWriter::gradesDontCreateSections_;
  using YDEWriter::masterFilePath_;
  using YDEWriter::masterFolderPath_;
  using YDEWriter::maxExpectedBins_;
  using YDEWriter::maxExpectedDays_;
  using YDEWriter::maxExpectedPeriods_;
  using YDEWriter::maxExpectedTerms_;
  using YDEWriter::maxExpectedTimeSlots_;
  using YDEWriter::minImporterVersion_;
  using YDEWriter::nameFormat_;
  using YDEWriter::quotes_;
  using YDEWriter::schoolName_;
  using YDEWriter::securityFilePath_;
  using YDEWriter::showInfo_;
  using YDEWriter::startTime_;
  using YDEWriter::termsAreBins_;
  using YDEWriter::updateFilePath_;
  using YDEWriter::verify_;

  // What the writer reads as its settings until UseSettings hands it others.
  QMap<QString, QString> settings;
  std::vector<std::vector<std::string>> rows;
  size_t row = 0;
  size_t failRow = static_cast<size_t>(-1);
  Failure failure = kFailXException;
  int opened = 0;
  bool openedWithRun = false;
  int getterCalls = 0;
  int filterCalls = 0;
  XString dsn;
  std::vector<std::unique_ptr<FedField>> fields;
  std::vector<LogLine> logs;
  // Every report as "level [method] message".
  std::vector<std::string> lines;
  std::vector<std::string> increments;
  std::vector<std::string> progress;

 private:
  std::vector<QMetaObject::Connection> own_;
};
