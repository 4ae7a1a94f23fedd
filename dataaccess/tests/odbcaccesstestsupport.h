// Test code only: an ODBCDataAccess as the engine builds it (options 3,
// type Access unless told otherwise) that records every report it emits and
// opens its members to the test, and a guard that puts a connection factory
// in force for the life of a test.
#pragma once

#include <gtest/gtest.h>

#include <QMap>
#include <QObject>
#include <QString>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "dataaccess/odbcdataaccess.h"
#include "dataaccess/odbctable.h"
#include "platform/adoconnection.h"

namespace dataaccesstest {

struct LogLine {
  int level;
  std::string method;
  std::string message;
};

class RecordingDataAccess : public ODBCDataAccess {
 public:
  explicit RecordingDataAccess(ODBCOptions options = OptReserved | OptCheckExistence,
                               DBType type = kDBTypeAccess)
      : ODBCDataAccess(options) {
    dbType_ = type;
    connections_[0] =
        connect(this, &AppTaskBase::writeLog,
                [this](int level, const QString& message, const QString& method) {
                  logs.push_back({level, method.toStdString(), message.toStdString()});
                });
    connections_[1] =
        connect(this, &AppTaskBase::writeError, [this](const QString& key, const QString& message) {
          errors.emplace_back(key.toStdString(), message.toStdString());
        });
    connections_[2] =
        connect(this, &AppTaskBase::writeProgress, [this](const QString& step, int total) {
          progress.emplace_back(step.toStdString(), total);
        });
  }

  // The base destructors still log; by then the recording lists are gone.
  ~RecordingDataAccess() override {
    for (const QMetaObject::Connection& connection : connections_) disconnect(connection);
    settings_ = nullptr;
  }

  // Makes the settings the running Execute's, as a run would see them.
  void UseSettings(const QMap<QString, QString>& settings) {
    runSettings_ = settings;
    settings_ = &runSettings_;
  }

  bool Logged(int level, const std::string& message) const {
    for (const LogLine& line : logs) {
      if (line.level == level && line.message == message) return true;
    }
    return false;
  }
  int CountLogged(int level, const std::string& part) const {
    int count = 0;
    for (const LogLine& line : logs) {
      if (line.level == level && line.message.find(part) != std::string::npos) ++count;
    }
    return count;
  }
  // The first log line whose message or method contains the text, or null.
  const LogLine* FindLog(const std::string& part) const {
    for (const LogLine& line : logs) {
      if (line.message.find(part) != std::string::npos ||
          line.method.find(part) != std::string::npos) {
        return &line;
      }
    }
    return nullptr;
  }
  // The messages of the given level, in order.
  std::vector<std::string> Messages(int level) const {
    std::vector<std::string> result;
    for (const LogLine& line : logs) {
      if (line.level == level) result.push_back(line.message);
    }
    return result;
  }

  using DataAccessBase::dataSource_;
  using DataAccessBase::password_;
  using DataAccessBase::userName_;
  using ODBCDataAccess::bareServerDate_;
  using ODBCDataAccess::countProbeOnce_;
  using ODBCDataAccess::dbType_;
  using ODBCDataAccess::enteredDateField_;
  using ODBCDataAccess::keepConnection_;
  using ODBCDataAccess::quoteFieldNames_;
  using ODBCDataAccess::quoteTableNames_;
  using ODBCDataAccess::tableHeaders_;

  std::vector<LogLine> logs;
  std::vector<std::pair<std::string, std::string>> errors;
  std::vector<std::pair<std::string, int>> progress;

 private:
  QMap<QString, QString> runSettings_;
  QMetaObject::Connection connections_[3];
};

// Installs the factory for the test's life; the ODBC connection afterwards.
class ScopedConnectionFactory {
 public:
  explicit ScopedConnectionFactory(AdoConnectionFactory factory) {
    AdoSetConnectionFactory(std::move(factory));
  }
  ~ScopedConnectionFactory() { AdoSetConnectionFactory(nullptr); }
  ScopedConnectionFactory(const ScopedConnectionFactory&) = delete;
  ScopedConnectionFactory& operator=(const ScopedConnectionFactory&) = delete;
};

// A column of a table, asked of the source.
struct ColumnQuestion {
  const char* table;
  const char* column;
};

// Each column asked through the description of `together` (its tables added
// there as they come) answers as the column's own probe through `alone`.
inline void ExpectAnswersAsAlone(RecordingDataAccess& alone, RecordingDataAccess& together,
                                 const std::vector<ColumnQuestion>& questions) {
  std::map<std::string, ODBCTable*> tables;
  for (const ColumnQuestion& q : questions) {
    SCOPED_TRACE(std::string(q.table) + "." + q.column);
    ODBCTable*& table = tables[q.table];
    if (table == nullptr) table = together.AddODBCTable("", q.table, q.table, true);
    ASSERT_NE(table, nullptr);
    const bool exists = alone.DoFieldExists(q.table, q.column);
    EXPECT_EQ(together.AddField(q.column, table, false) != nullptr, exists);
  }
}

}  // namespace dataaccesstest
