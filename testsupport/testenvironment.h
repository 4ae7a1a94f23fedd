// Test code only: sets variables of this process's environment and puts
// back what each held before (unset when it was unset) on Restore or when
// it goes.
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <string>
#include <utility>
#include <vector>

class TestEnvironment {
 public:
  TestEnvironment() = default;
  TestEnvironment(const TestEnvironment&) = delete;
  TestEnvironment& operator=(const TestEnvironment&) = delete;
  ~TestEnvironment() { Restore(); }

  void Set(const char* name, const QString& value) {
    bool saved = false;
    for (const auto& entry : saved_) saved = saved || entry.first == name;
    if (!saved) {
      std::optional<QByteArray> old;
      if (qEnvironmentVariableIsSet(name)) old = qgetenv(name);
      saved_.emplace_back(name, old);
    }
    qputenv(name, value.toUtf8());
  }

  void Restore() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second) {
        qputenv(it->first.c_str(), *it->second);
      } else {
        qunsetenv(it->first.c_str());
      }
    }
    saved_.clear();
  }

 private:
  std::vector<std::pair<std::string, std::optional<QByteArray>>> saved_;
};
