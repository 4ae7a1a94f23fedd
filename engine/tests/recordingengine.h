// Test code only: an ExpEngine that records what it reports and opens the
// members that a run sets before its list passes (quoted school and year,
// inactive date, duplicate marker, connection), so a test can run one pass
// or provider on its own and read the lists back.
#pragma once

#include <QMap>
#include <QString>

#include <string>
#include <utility>
#include <vector>

#include "engine/expengine.h"
#include "foundation/xstringpair.h"
#include "foundation/xstringtriple.h"
#include "foundation/xvector.h"

namespace enginetest {

struct LogLine {
  int level;
  std::string method;
  std::string message;
};

class RecordingEngine : public ExpEngine {
 public:
  RecordingEngine() {
    connect(this, &AppTaskBase::writeLog,
            [this](int level, const QString& message, const QString& method) {
              logs.push_back({level, method.toStdString(), message.toStdString()});
            });
    connect(this, &AppTaskBase::writeError, [this](const QString& key, const QString& message) {
      errors.emplace_back(key.toStdString(), message.toStdString());
    });
    connect(this, &AppTaskBase::writeMissing, [this](const QString& key, const QString& message) {
      missing.emplace_back(key.toStdString(), message.toStdString());
    });
    connect(this, &AppTaskBase::writeProgressIncrement,
            [this](const QString& message) { progress.push_back(message.toStdString()); });
  }

  // The school and year as a run holds them, and the run's connection.
  void UseSchool(const std::string& school, const std::string& year) {
    schoolNumber_ = SqlTextLiteral(school.c_str());
    schoolYear_ = SqlTextLiteral(year.c_str());
  }
  void Connect(const std::string& dsn) {
    dataSource_ = dsn.c_str();
    OpenConnection(dataSource_, "", "");
  }

  bool Logged(int level, const std::string& message) const {
    for (const LogLine& line : logs) {
      if (line.level == level && line.message == message) return true;
    }
    return false;
  }
  // The first log line whose message begins with the text, or null.
  const LogLine* FindLogStarting(const std::string& head) const {
    for (const LogLine& line : logs) {
      if (line.message.compare(0, head.size(), head) == 0) return &line;
    }
    return nullptr;
  }

  using ExpEngine::courseNumberField_;
  using ExpEngine::currentStudentKey_;
  using ExpEngine::distinct_;
  using ExpEngine::duplicateMarker_;
  using ExpEngine::inactiveDate_;
  using ExpEngine::sectionField_;
  using ExpEngine::studentNumberField_;
  using ExpEngine::termNumberField_;

  std::vector<LogLine> logs;
  std::vector<std::pair<std::string, std::string>> errors;
  std::vector<std::pair<std::string, std::string>> missing;
  std::vector<std::string> progress;
};

// The keys of a list of XStringPair records, in list order.
inline std::vector<std::string> Keys(const XVector& pairs) {
  std::vector<std::string> keys;
  for (int32_t i = 0; i < pairs.Count(); ++i) {
    keys.emplace_back(static_cast<const XString*>(pairs.At(i))->Text());
  }
  return keys;
}

// Key and value of every XStringPair record, in list order.
inline std::vector<std::pair<std::string, std::string>> Pairs(const XVector& pairs) {
  std::vector<std::pair<std::string, std::string>> result;
  for (int32_t i = 0; i < pairs.Count(); ++i) {
    const XStringPair* pair =
        static_cast<const XStringPair*>(static_cast<const XString*>(pairs.At(i)));
    result.emplace_back(pair->Key().Text(), pair->value.Text());
  }
  return result;
}

// The three strings of every XStringTriple record, in list order.
inline std::vector<std::vector<std::string>> Triples(const XVector& triples) {
  std::vector<std::vector<std::string>> result;
  for (int32_t i = 0; i < triples.Count(); ++i) {
    const XStringTriple* triple = static_cast<const XStringTriple*>(triples.At(i));
    result.push_back({triple->first.Text(), triple->second.Text(), triple->third.Text()});
  }
  return result;
}

}  // namespace enginetest
