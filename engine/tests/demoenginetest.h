// Test code only: the fixture of the export tests on the demo school. It
// makes the demo database afresh for each engine, so a test changes the
// school with a few SQL statements and sees only what it changed.
#pragma once

#include <QString>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/tests/demosource.h"
#include "engine/tests/exporttestsupport.h"
#include "engine/tests/recordingengine.h"
#include "foundation/xdate.h"
#include "testsupport/testfiles.h"
#include "testsupport/testtempfolder.h"

class DemoEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!DemoSource::Available()) GTEST_SKIP() << "the SQLite ODBC driver is not installed";
    ASSERT_TRUE(folder_.Ok());
  }

  // An engine on the demo school changed by variantSql, as a run has it
  // when its exports start: the school and year chosen, connected, writing
  // into Out(). The old demo configuration goes first, since it restores
  // the environment it found; so an engine the test keeps, whose connection
  // was opened on it, must go before this is called.
  template <class Engine = enginetest::RecordingEngine>
  std::unique_ptr<Engine> NewEngine(const std::string& variantSql = std::string(),
                                    const std::string& school = DemoSource::kSchool) {
    demo_.reset();
    demo_ = std::make_unique<DemoSource>(variantSql);
    auto engine = std::make_unique<Engine>();
    engine->UseSchool(school, DemoSource::kSchoolYear);
    engine->Connect(DemoSource::kDsn);
    EXPECT_TRUE(engine->SetYDEFolder(QString::fromStdString(Out())));
    return engine;
  }

  // NewEngine with the students included as a run includes them, after the
  // inactive date ("mm/dd/yyyy"; none by default) and the marker of a
  // student's second record.
  template <class Engine = enginetest::RecordingEngine>
  std::unique_ptr<Engine> NewIncludingEngine(const std::string& variantSql = std::string(),
                                             const char* inactiveDate = nullptr) {
    std::unique_ptr<Engine> engine = NewEngine<Engine>(variantSql);
    engine->inactiveDate_ = InactiveDate(inactiveDate);
    engine->duplicateMarker_ = "XXX";
    engine->BuildStudentInclusion();
    return engine;
  }

  // The day of an inactive date given as "mm/dd/yyyy", the null day for none.
  static XDate InactiveDate(const char* text) {
    int32_t day = XDate::kNull;
    if (text != nullptr) {
      EXPECT_TRUE(XDate::Parse(text, "mm/dd/yyyy", &day));
    }
    return XDate(day);
  }

  // The engines' output folder, and a file in it.
  std::string Out() const { return folder_.Path("out"); }
  std::string Out(const std::string& name) const { return folder_.Path("out/" + name); }
  // A file of the output folder, or "<no file>".
  std::string Read(const std::string& name) const { return ReadFile(Out(name), kNoFile); }
  // The lines of a file of the output folder, each split at its TABs.
  std::vector<std::vector<std::string>> Rows(const std::string& name) const {
    std::vector<std::vector<std::string>> rows;
    std::istringstream lines(Read(name));
    for (std::string line; std::getline(lines, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      rows.push_back(enginetest::SplitAtTabs(line));
    }
    return rows;
  }
  // The first field of every line of a file of the output folder.
  std::vector<std::string> FirstFields(const std::string& name) const {
    std::vector<std::string> fields;
    for (const std::vector<std::string>& row : Rows(name)) fields.push_back(row.front());
    return fields;
  }

  TestTempFolder folder_;
  std::unique_ptr<DemoSource> demo_;
};
