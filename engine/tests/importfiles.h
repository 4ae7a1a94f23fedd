// Test code only: the import files of a run in a form that runs against
// different databases can be compared in: the rows of a data file whose
// query does not order them sorted, and the lines that carry the moment or
// the length of the run masked.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "testsupport/testfiles.h"

using Files = std::map<std::string, std::string>;

inline bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

inline bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// A header or update file with the lines that carry the moment or the
// length of the run made equal: a loaded machine takes a second longer.
inline std::string WithoutRunTime(const std::string& header) {
  static const char* const kTimed[] = {"// Generated : ", "#pragma update ",
                                       "//  Start: ", "//  End: ", "//  Difference: "};
  std::istringstream lines(header);
  std::string line;
  std::string result;
  while (std::getline(lines, line)) {
    for (const char* timed : kTimed) {
      if (line.rfind(timed, 0) == 0) line = std::string(timed) + "<time>\r";
    }
    result += line + "\n";
  }
  return result;
}

// The rows of a data file in order, for a query that does not order them.
inline std::string SortedRows(const std::string& data) {
  std::istringstream lines(data);
  std::vector<std::string> rows;
  std::string line;
  while (std::getline(lines, line)) rows.push_back(line);
  std::sort(rows.begin(), rows.end());
  std::string result;
  for (const std::string& row : rows) result += row + "\n";
  return result;
}

// The import files of a run: data files (rows sorted where the query does
// not order them), the header and the update file, under names that do not
// carry the moment of the run.
inline Files ImportFiles(const std::string& folder) {
  // Report periods follow the calendar's dates.
  static const char* const kOrdered[] = {"TermDates.yef"};
  Files files;
  for (const std::string& name : Entries(folder)) {
    const std::string text = ReadFile(folder + "/" + name, kNoFile);
    if (EndsWith(name, ".yef")) {
      const bool ordered =
          std::find(std::begin(kOrdered), std::end(kOrdered), name) != std::end(kOrdered);
      files[name] = ordered ? text : SortedRows(text);
    } else if (EndsWith(name, ".YDE")) {
      files[name] = WithoutRunTime(text);
    } else if (EndsWith(name, ".YDU")) {
      files["Update.YDU"] = WithoutRunTime(text);
    }
  }
  return files;
}

inline void ExpectSameFiles(const Files& expected, const Files& actual) {
  std::vector<std::string> expectedNames;
  std::vector<std::string> actualNames;
  for (const auto& [name, text] : expected) expectedNames.push_back(name);
  for (const auto& [name, text] : actual) actualNames.push_back(name);
  EXPECT_EQ(actualNames, expectedNames);
  for (const auto& [name, text] : expected) {
    const auto found = actual.find(name);
    if (found != actual.end()) {
      EXPECT_EQ(found->second, text) << name;
    }
  }
}
