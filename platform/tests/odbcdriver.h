// Test code only: finds the library of an installed ODBC driver for the
// tests' private ODBC configurations, and tells whether a test may skip
// when what it needs is missing. A driver is looked up by its name in the
// machine's driver list (odbcinst -q -d), which is only read; a library it
// names without a folder is found in the file list of its package (dpkg -L),
// so no folder of one machine's architecture is written into the tests.
#pragma once

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <filesystem>
#include <string>

// True in a CI run (CI=true). There a test that lacks a driver or a server
// fails instead of skipping, so CI cannot pass while testing little.
inline bool OdbcTestInCi() {
  const char* ci = getenv("CI");
  return ci != nullptr && strcmp(ci, "true") == 0;
}

// The full path of the library of the driver registered as name, else of
// the library file of package; "" when neither is installed. The words
// come from the tests themselves, never from a data source.
inline std::string OdbcTestDriver(const std::string& name, const std::string& package,
                                  const std::string& library) {
  const auto output = [](const std::string& command) {
    std::string text;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return text;
    char buffer[4096];
    size_t got = 0;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, got);
    pclose(pipe);
    return text;
  };
  const auto lines = [](const std::string& text, auto&& take) {
    size_t start = 0;
    while (start < text.size()) {
      size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      if (take(text.substr(start, end - start))) return;
      start = end + 1;
    }
  };

  // The tests' own configuration may be in force: the machine's list is
  // asked for with it set aside.
  std::string registered;
  lines(output("env -u ODBCSYSINI -u ODBCINI odbcinst -q -d -n '" + name + "' 2>/dev/null"),
        [&](const std::string& line) {
          if (line.rfind("Driver=", 0) != 0) return false;
          registered = line.substr(7);
          return true;
        });
  if (!registered.empty() && registered[0] == '/' && std::filesystem::exists(registered)) {
    return registered;
  }
  const std::string file = registered.empty() ? library : registered;
  std::string found;
  lines(output("dpkg -L '" + package + "' 2>/dev/null"), [&](const std::string& line) {
    if (line.size() <= file.size() ||
        line.compare(line.size() - file.size(), file.size(), file) != 0 ||
        line[line.size() - file.size() - 1] != '/' || !std::filesystem::exists(line)) {
      return false;
    }
    found = line;
    return true;
  });
  return found;
}
