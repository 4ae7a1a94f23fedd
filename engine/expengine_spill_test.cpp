// The exports of the demo school write the same bytes whether a query's
// rows stay in memory or wait in the row store's temporary file (here every
// row goes there as it ends).
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QString>

#include <map>
#include <memory>
#include <string>

#include "engine/tests/demosource.h"
#include "engine/tests/recordingengine.h"
#include "platform/adorowstore.h"
#include "testsupport/testtempfolder.h"

namespace {

using enginetest::RecordingEngine;
using Files = std::map<std::string, std::string>;

// The exports that need no more than the school, the year and the students.
void (ExpEngine::*const kExports[])() = {
    &ExpEngine::CreateStudentDemographics,
    &ExpEngine::CreateStudentSchedule,
    &ExpEngine::CreateStudentMother,
    &ExpEngine::CreateStudentFather,
    &ExpEngine::CreateStudentEmergencyContact,
    &ExpEngine::CreateConductIncidents,
    &ExpEngine::CreateConductOutcomes,
    &ExpEngine::CreateConductIncidentTypes,
    &ExpEngine::CreateStaff,
    &ExpEngine::CreateCourses,
    &ExpEngine::CreateSections,
    &ExpEngine::CreateStudentMedicalConditions,
};

// Every data file of the exports, written into the folder out.
Files Export(const std::string& out) {
  DemoSource demo;
  RecordingEngine engine;
  engine.UseSchool(DemoSource::kSchool, DemoSource::kSchoolYear);
  engine.Connect(DemoSource::kDsn);
  EXPECT_TRUE(engine.SetYDEFolder(QString::fromStdString(out)));
  engine.duplicateMarker_ = "XXX";
  engine.BuildStudentInclusion();
  for (void (ExpEngine::*create)() : kExports) (engine.*create)();
  Files files;
  for (const QString& name : QDir(QString::fromStdString(out)).entryList(QDir::Files)) {
    QFile file(QString::fromStdString(out) + "/" + name);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    files[name.toStdString()] = file.readAll().toStdString();
  }
  return files;
}

TEST(ExportSpillTest, RowsFromTheTemporaryFileWriteTheSameBytes) {
  if (!DemoSource::Available()) GTEST_SKIP() << "the SQLite ODBC driver is not installed";
  TestTempFolder out;
  ASSERT_TRUE(out.Ok());
  const Files inMemory = Export(out.Path("memory"));
  AdoRowStore::SetDefaultSpillBytes(1);
  const Files spilled = Export(out.Path("spilled"));
  AdoRowStore::SetDefaultSpillBytes(AdoRowStore::kDefaultSpillBytes);
  size_t written = 0;
  for (const auto& [name, text] : inMemory) written += text.empty() ? 0 : 1;
  EXPECT_GE(written, 10u);
  EXPECT_EQ(spilled.size(), inMemory.size());
  for (const auto& [name, text] : inMemory) {
    EXPECT_EQ(spilled.count(name), 1u) << name;
    if (spilled.count(name) == 1) {
      EXPECT_EQ(spilled.at(name), text) << name;
    }
  }
}

}  // namespace
