// Test code only: a writer whose data source is a list of rows held in
// memory, with value getters and a row filter of its own, and a record of
// every report it emits.
#ifndef WRITER_TESTFEDWRITER_H
#define WRITER_TESTFEDWRITER_H

#include <QMap>
#include <QString>

#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/xexception.h"
#include "foundation/xtextfile.h"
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

struct LogLine {
  int level;
  std::string method;
  std::string message;
};

class FedWriter : public YDEWriter {
 public:
  // How the failing getter fails.
  enum Failure { kFailXException, kFailText, kFailOther };

  FedWriter() {
    own_.push_back(connect(this, &AppTaskBase::writeLog,
                           [this](int level, const QString& message, const QString& method) {
                             logs.push_back(
                                 {level, method.toStdString(), message.toStdString()});
                           }));
    own_.push_back(connect(this, &AppTaskBase::writeProgressIncrement,
                           [this](const QString& message) {
                             increments.push_back(message.toStdString());
                           }));
    own_.push_back(
        connect(this, &AppTaskBase::writeProgress, [this](const QString& type, int total) {
          progress.push_back(type.toStdString() + " " + std::to_string(total));
        }));
  }
  // The writer's destructor still reports; these records are gone by then.
  ~FedWriter() override {
    for (const QMetaObject::Connection& c : own_) disconnect(c);
  }

  // ---- the data source ----
  void FilterAttendance(const XDate&, const XDate&) override {}
  void ResetFilterFields() override {}
  void ExportCachedAttendance() override {}
  bool OpenTable(bool run) override {
    ++opened;
    openedWithRun = run;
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

  static ValueGetter Value() { return static_cast<ValueGetter>(&FedWriter::FieldValue); }
  static ValueGetter Failing() { return static_cast<ValueGetter>(&FedWriter::FailingValue); }
  static RowFilter Keep() { return static_cast<RowFilter>(&FedWriter::KeepRow); }

  // A getter column reading value index of each row.
  void AddValueColumn(const char* name, size_t index) {
    fields.push_back(std::make_unique<FedField>(name, index));
    AddColumn(fields.back().get(), XString(name), Value(), kColumnNothing);
  }

  // ---- reaching the writer's state ----
  void SetFolder(const std::string& folder) { ydeFolder_.Set(folder.c_str()); }
  // Settings as a running Execute would hand them out.
  void UseSettings(QMap<QString, QString>* settings) { settings_ = settings; }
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
  std::vector<std::string> increments;
  std::vector<std::string> progress;

 private:
  std::vector<QMetaObject::Connection> own_;
};

#endif  // WRITER_TESTFEDWRITER_H
