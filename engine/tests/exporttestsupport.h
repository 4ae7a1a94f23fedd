// Test code only: what the tests of the exports that write their own data
// files read back: files, folder entries and the table entries of the header.
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/adofake.h"
#include "testsupport/testfiles.h"
#include "writer/qelexpheader.h"
#include "writer/ydewriter.h"

namespace enginetest {

using Strings = std::vector<std::string>;

// Makes a fake source refuse the catalogue probe, so that tables and columns
// are probed by selects of no rows, and find every table and column it is
// asked for. A rule added before this one is answered first.
inline void ProbeByNoRowSelect(AdoFakeSource& source) {
  AdoFakeResult refused;
  refused.openErrors = {AdoFakeError("42S02", "no such table: MSysObjects")};
  source.AddResult("MSysObjects", refused);
  source.AddResult("Where 1=0", AdoFakeResult({{"n", adInteger}}, {}));
}

// The fields of a data-file line: the texts between its TABs.
inline Strings SplitAtTabs(const std::string& line) {
  Strings fields;
  size_t from = 0;
  for (size_t tab; (tab = line.find('\t', from)) != std::string::npos; from = tab + 1) {
    fields.push_back(line.substr(from, tab - from));
  }
  fields.push_back(line.substr(from));
  return fields;
}

// The row lines of an update file's text: those between the header line
// of its period attendance and the "*" that ends them.
inline Strings UpdateRowLines(const std::string& text) {
  Strings rows;
  bool inRows = false;
  size_t start = 0;
  for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
    const std::string line = text.substr(start, end - start);
    if (line.rfind("AttStdRef\tAttDate\tAttPerRef\t", 0) == 0) {
      inRows = true;
    } else if (line == "*") {
      inRows = false;
    } else if (inRows) {
      rows.push_back(line);
    }
  }
  return rows;
}

// The names of the update files in a folder.
inline Strings UpdateFileNames(const std::string& folder) {
  Strings names;
  for (const std::string& name : Entries(folder)) {
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".YDU") == 0) names.push_back(name);
  }
  return names;
}

// The rows of the update files in a folder that are not among before, in
// name order, as student|mm/dd/yyyy|period|code; each row line as it
// stands goes to lines when given.
inline Strings NewUpdateRows(const std::string& folder, const Strings& before,
                             Strings* lines = nullptr) {
  Strings rows;
  for (const std::string& name : UpdateFileNames(folder)) {
    if (std::find(before.begin(), before.end(), name) != before.end()) continue;
    for (const std::string& line : UpdateRowLines(ReadFile(folder + "/" + name, kNoFile))) {
      if (lines != nullptr) lines->push_back(line);
      const Strings fields = SplitAtTabs(line);
      std::string row;
      for (size_t field = 0; field < 4 && field < fields.size(); ++field) {
        row += (field > 0 ? "|" : "") + fields[field];
      }
      rows.push_back(row);
    }
  }
  return rows;
}

// The table entry of a data file, or null.
inline const QelExpHeader* HeaderOf(const YDEWriter& writer, const char* dataFile) {
  for (int32_t i = 0; i < writer.TableHeaders().Count(); ++i) {
    const QelExpHeader* header = static_cast<const QelExpHeader*>(writer.TableHeaders().At(i));
    if (header->DataFileName() == dataFile) return header;
  }
  return nullptr;
}

// The title, data file and header names of the last table entry.
inline Strings LastEntry(const YDEWriter& writer) {
  const XVector& headers = writer.TableHeaders();
  if (headers.Count() == 0) return {};
  const QelExpHeader* header = static_cast<const QelExpHeader*>(headers.At(headers.Count() - 1));
  Strings entry{header->Title().Text(), header->DataFileName().Text()};
  for (int32_t i = 0; i < header->FieldCount(); ++i) entry.push_back(header->FieldName(i).Text());
  return entry;
}

// The header names of every table entry of a data file, in order.
inline Strings HeaderNamesOf(const YDEWriter& writer, const char* dataFile) {
  Strings names;
  for (int32_t i = 0; i < writer.TableHeaders().Count(); ++i) {
    const QelExpHeader* header = static_cast<const QelExpHeader*>(writer.TableHeaders().At(i));
    if (header->DataFileName() != dataFile) continue;
    for (int32_t f = 0; f < header->FieldCount(); ++f)
      names.emplace_back(header->FieldName(f).Text());
  }
  return names;
}

inline Strings FieldNames(const QelExpHeader* header) {
  Strings names;
  if (header == nullptr) return names;
  for (int32_t i = 0; i < header->FieldCount(); ++i)
    names.emplace_back(header->FieldName(i).Text());
  return names;
}

}  // namespace enginetest
