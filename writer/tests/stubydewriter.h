// Test code only: a YDEWriter whose data source is a list of rows held in
// memory, whose log lines are kept for inspection, and whose protected
// members are open to the test.
#ifndef WRITER_TESTS_STUBYDEWRITER_H
#define WRITER_TESTS_STUBYDEWRITER_H

#include <QMap>
#include <QObject>
#include <QString>

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "writer/ydewriter.h"

// A test fills rows and settings, then runs the writer, which steps through rows by way of row_
// while the getters below read the current row. Everything the writer logs travels through the
// writeLog signal into log. Nothing touches a database, so the filter and query operations are
// empty or fixed.
class StubYDEWriter : public YDEWriter {
 public:
  struct LogLine {
    int level;
    std::string message;
  };

  StubYDEWriter() {
    // A lambda slot can only be disconnected through its connection handle, so the handle is kept.
    // Lines logged by the base constructors come before this connection and are not in log.
    connection_ = QObject::connect(this, &AppTaskBase::writeLog,
                                   [this](int level, const QString& message, const QString&) {
                                     // The text is stored as UTF-8, so a test compares non-ASCII
                                     // messages with UTF-8 literals, not Windows-1252 bytes.
                                     log.push_back({level, message.toStdString()});
                                   });
    // The base holds a pointer to the map, so a test can still change settings after construction.
    settings_ = &settings;
  }
  // The base destructors still log, after this object's members are gone.
  ~StubYDEWriter() override {
    QObject::disconnect(connection_);
    settings_ = nullptr;
  }

  void FilterAttendance(const XDate&, const XDate&) override {}
  void ResetFilterFields() override {}
  void ExportCachedAttendance() override {}
  // The flag is ignored and opening succeeds every time, so the path of a skipped table is not
  // reached with this stub.
  bool OpenTable(bool) override {
    row_ = 0;
    return true;
  }
  bool GetFirstRecord() override {
    row_ = 0;
    return !rows.empty();
  }
  // Steps first, then tests: with two rows the first call gives true at index 1, the next false at
  // index 2. After false, the getters must not be called until GetFirstRecord has found a row
  // again.
  bool GetNextRecord() override { return ++row_ < rows.size(); }
  void ClearQuery() override {}
  XString BuildQuery() override { return "SELECT * FROM Stub"; }
  const XString& GetDSN() override { return dsn; }

  // Value getters: the current row's first and second value.
  XString First() { return rows[row_][0].c_str(); }
  // Needs a current row with at least two values; neither index is checked.
  XString Second() { return rows[row_][1].c_str(); }

  // The messages logged at the level, in order.
  std::vector<std::string> Messages(int level) const {
    std::vector<std::string> found;
    for (const LogLine& line : log) {
      if (line.level == level) found.push_back(line.message);
    }
    return found;
  }
  // Matches the whole message exactly, at any level; a part of a message does not count.
  bool Logged(const std::string& message) const {
    for (const LogLine& line : log) {
      if (line.message == message) return true;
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
  using YDEWriter::dateFormat_;
  using YDEWriter::customFieldLists_;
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

  QMap<QString, QString> settings;
  XString dsn;
  // One inner vector per source row, its values in column order.
  std::vector<std::vector<std::string>> rows;
  std::vector<LogLine> log;

 private:
  size_t row_ = 0;
  QMetaObject::Connection connection_;
};

#endif  // WRITER_TESTS_STUBYDEWRITER_H
