// A connection that drops while a table is read: the engine skips that
// table without touching its previous data file, writes the others, and the
// run ends as a failure naming the skipped tables. The source is the
// scripted fake, which loses the link on demand.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QMap>
#include <QString>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/expengine.h"
#include "engine/tests/exporttestsupport.h"
#include "foundation/xdate.h"
#include "foundation/xexception.h"
#include "platform/adoconstants.h"
#include "platform/adofake.h"
#include "testsupport/testfiles.h"
#include "testsupport/testtempfolder.h"

namespace {

using enginetest::ProbeByNoRowSelect;

// Scripts lost links and time-outs into single queries and checks what the engine leaves behind:
// the files on disk, the list of skipped tables and the log. The fixture routes new connections to
// its fake source and collects the engine's log lines, which the tests search by level and text.
// Two tests drive single exports directly, one a pass without a data file, and one a whole run
// through Execute. Files with known old text are planted before an export, so that a kept file can
// be told from a rewritten one.
struct LogLine {
  int level;
  std::string message;
};

// Builds a date cell as the count of days since the OLE epoch. XDate::FromYMD takes the day first,
// then the year and the month, so Day(2012, 9, 4) becomes FromYMD(4, 2012, 9).
AdoVariant Day(int32_t year, int32_t month, int32_t day) {
  return AdoVariant::FromDate(
      static_cast<double>(XDate::FromYMD(day, year, month) - XDate::kOleEpoch));
}

AdoVariant Text(const char* text) { return AdoVariant::FromText(text); }

class EngineSkipTest : public ::testing::Test {
 protected:
  EngineSkipTest() {
    // Installed before SetUp creates the engine, so its connections come from the scripted source.
    AdoSetConnectionFactory([this] { return source_.CreateConnection(); });
    ProbeByNoRowSelect(source_);
  }
  // The installed factory captures the fixture, or a test's local source, and must not outlive
  // either into the next test.
  ~EngineSkipTest() override { AdoSetConnectionFactory(nullptr); }

  void SetUp() override {
    // This stands in SetUp because a fatal assertion needs a function returning void and cannot be
    // used in a constructor.
    ASSERT_TRUE(folder_.Ok());
    engine_.reset(new ExpEngine());
    QObject::connect(engine_.get(), &AppTaskBase::writeLog,
                     [this](int level, const QString& message, const QString&) {
                       logs_.push_back({level, message.toStdString()});
                     });
  }

  std::string Path(const char* name) const { return folder_.Root() + "/" + name; }
  // WriteOnly truncates a file that exists, and the QFile closes at the end of the scope, so the
  // text is on disk before the engine runs.
  static void Write(const std::string& path, const char* text) {
    QFile f(QString::fromStdString(path));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
  }
  // The level must match exactly, the message only in part.
  bool Logged(int level, const std::string& part) const {
    for (const LogLine& line : logs_) {
      if (line.level == level && line.message.find(part) != std::string::npos) return true;
    }
    return false;
  }
  // Copies the names in list order, so a test can compare the whole list and notice an extra entry
  // as well as a missing one.
  std::vector<std::string> Skipped() const {
    std::vector<std::string> names;
    const XVector& skipped = engine_->SkippedTables();
    for (int32_t i = 0; i < skipped.Count(); ++i) {
      names.push_back(static_cast<const XString*>(skipped.At(i))->Text());
    }
    return names;
  }

  // One table of one text column, exported through the engine's pattern.
  int32_t ExportOneColumn(const char* title, const char* table, const char* dataFile) {
    engine_->BeginTable(title, dataFile);
    DataAccessTable* source = engine_->AddTable("", table, "t", true);
    engine_->AddExportField("ID", static_cast<YDEWriter::ValueGetter>(&DataAccessBase::GetText),
                            "ID", kColumnNothing, source, true);
    // Gives -1 for a skipped table, otherwise the count of rows written.
    return engine_->ExportTable("");
  }

  // Members are destroyed in reverse order, so the engine goes before the folder and the source it
  // works with.
  AdoFakeSource source_;
  TestTempFolder folder_;
  std::unique_ptr<ExpEngine> engine_;
  std::vector<LogLine> logs_;
};

TEST_F(EngineSkipTest, ASkippedTableKeepsItsFileAndTheNextTableIsWritten) {
  source_.AddResult("FROM Alpha", AdoFakeLostConnection(), 1);
  source_.AddResult("FROM Beta", AdoFakeResult({{"ID", adVarWChar}}, {{Text("7")}, {Text("8")}}));
  ASSERT_TRUE(engine_->SetYDEFolder(QString::fromStdString(folder_.Root())));
  Write(Path("Alpha.yef"), "previous alpha\r\n");
  Write(Path("Beta.yef"), "previous beta\r\n");
  engine_->OpenConnection("Fake", "", "");

  EXPECT_EQ(ExportOneColumn("Alpha", "Alpha", "Alpha.yef"), -1);
  // Both Beta rows are counted, so the loss on Alpha has not spread to the next export.
  EXPECT_EQ(ExportOneColumn("Beta", "Beta", "Beta.yef"), 2);

  EXPECT_EQ(ReadFile(Path("Alpha.yef"), kNoFile), "previous alpha\r\n");
  EXPECT_EQ(ReadFile(Path("Beta.yef"), kNoFile), "7\r\n8\r\n");
  EXPECT_EQ(Skipped(), std::vector<std::string>{"Alpha.yef"});
  EXPECT_TRUE(Logged(4, "Skipped Alpha after a lost connection; the previous Alpha.yef is kept."));
  // The connection was opened again for the next table.
  EXPECT_TRUE(engine_->IsConnected());
  // Nothing of the skipped table's query is left for the next one.
  EXPECT_EQ(engine_->CurrentColumns().Count(), 0);
}

// An empty data file name marks a pass that only feeds the run. There is no previous file to fall
// back on, so the loss is thrown instead of being noted as a skip.
TEST_F(EngineSkipTest, AListPassThatLosesItsRowsEndsTheRun) {
  source_.AddResult("FROM Codes", AdoFakeLostConnection(), 1);
  ASSERT_TRUE(engine_->SetYDEFolder(QString::fromStdString(folder_.Root())));
  engine_->OpenConnection("Fake", "", "");
  engine_->BeginTable("Codes", "");
  DataAccessTable* codes = engine_->AddTable("", "Codes", "code", true);
  engine_->AddField(codes, "Code", true);
  try {
    engine_->OpenTable(true);
    // FAIL leaves the test at once, so the check after the catch is reached only when the
    // exception came.
    FAIL() << "the pass went on without its rows";
  } catch (const XException& e) {
    EXPECT_STREQ(e.what(),
                 "Could not read Codes after a lost connection; the run cannot go on without it.");
  }
  EXPECT_TRUE(Skipped().empty());
}

TEST_F(EngineSkipTest, ARunWithASkippedTableFailsWithoutAHeaderFile) {
  source_.AddResult("cal.Day_Codes", AdoFakeLostConnection(), 1);
  // The year pass is recognised by its flag column. The school-day pass does not select that
  // column and is answered by the broader FROM Calendar entry below.
  source_.AddResult("cal.Start_End_Flag",
                    AdoFakeResult({{"School_Year", adVarWChar},
                                   {"Date", adDBDate},
                                   {"Start_End_Flag", adVarWChar},
                                   {"School_Location", adVarWChar}},
                                  {{Text("2012-2013"), Day(2012, 9, 4), Text("S"), Text("101")},
                                   {Text("2012-2013"), Day(2013, 6, 14), Text("E"), Text("101")}}));
  source_.AddResult(
      "FROM Calendar",
      AdoFakeResult({{"School_Year", adVarWChar},
                     {"Date", adDBDate},
                     {"Calendar_Number", adVarWChar},
                     {"ACTIVE", adVarWChar},
                     {"School_Location", adVarWChar}},
                    {{Text("2012-2013"), Day(2012, 9, 4), Text("1"), Text("Y"), Text("101")},
                     {Text("2012-2013"), Day(2013, 6, 14), Text("1"), Text("Y"), Text("101")}}));
  // The other passes of the run read no rows.
  source_.SetDefaultResult(AdoFakeResult({{"x", adVarWChar}}, {}));
  Write(Path("Calendar.yef"), "previous calendar\r\n");
  // Planted so that its absence after the run shows the old header was removed, not merely that no
  // new one was written.
  Write(Path("Brennix.YDE"), "previous header\r\n");

  QMap<QString, QString> settings;
  settings[QStringLiteral("path")] = QString::fromStdString(folder_.Root());
  settings[QStringLiteral("dsn")] = QStringLiteral("Fake");
  settings[QStringLiteral("user")] = QStringLiteral("clerk");
  settings[QStringLiteral("pwd")] = QStringLiteral("secret");
  settings[QStringLiteral("school")] = QStringLiteral("101");
  // The header file planted above carries this name.
  settings[QStringLiteral("appShortName_")] = QStringLiteral("Brennix");
  // One skipped table is enough to make the whole run report failure.
  EXPECT_FALSE(engine_->Execute(settings, 1));

  EXPECT_EQ(ReadFile(Path("Calendar.yef"), kNoFile), "previous calendar\r\n");
  EXPECT_FALSE(QFile::exists(QString::fromStdString(Path("Brennix.YDE"))));
  // Only the reset of the first run's clean-up: the next run cleans up again.
  EXPECT_EQ(ReadFile(Path("SchoolConfig.xml"), kNoFile),
            "<SchoolConfig>\r\n<GlobalFolder GlobalFolderValue=\"\"/>\r\n</SchoolConfig>\r\n");
  // The table's title ends in a colon and a space, and the message adds its own space, hence the
  // two spaces before "after".
  EXPECT_TRUE(Logged(4,
                     "Skipped Calendar Demographics:  after a lost connection; the previous "
                     "Calendar.yef is kept."));
  EXPECT_TRUE(Logged(2,
                     "The extraction is incomplete: tables skipped after a lost connection: "
                     "Calendar.yef. Their previous data files are kept and no header file "
                     "was written."));
  EXPECT_FALSE(Logged(5, "Export complete."));
  // The school days were read before the lost table.
  EXPECT_EQ(engine_->FirstSchoolDay().Number(), XDate::FromYMD(4, 2012, 9));
  // The arguments are day, year, month: 14 June 2013, the later of the two scripted calendar rows.
  EXPECT_EQ(engine_->LastSchoolDay().Number(), XDate::FromYMD(14, 2013, 6));
}

// A probe that loses the link or runs out of time says nothing about the
// table: an optional table or column is not taken for missing (which would
// write an empty file, or one without the column), the table is skipped
// with its previous file kept, and the next table is written.
TEST_F(EngineSkipTest, AProbeThatFailsByTheLinkSkipsTheTableInsteadOfDroppingIt) {
  // HYT00 is the ODBC state for an expired timeout, so this case fails without a lost link.
  AdoFakeResult timeout;
  timeout.openErrors = {AdoFakeError("HYT00", "Query timeout expired")};
  struct Case {
    const char* name;
    const char* failingProbe;
    AdoFakeResult failure;
  };
  // The first case fails while AddTable probes the table, the second while AddExportField probes
  // the Note column.
  const Case kCases[] = {
      {"optional table, lost link", "Select * From Alpha Where 1=0", AdoFakeLostConnection()},
      {"optional column, time-out", "Select Note From Alpha Where 1=0", timeout},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    AdoFakeSource source;
    source.AddResult(c.failingProbe, c.failure, 1);
    // The failing probe contains this text too, so its own entry is added first. The other probes
    // succeed without rows, which means the table or column exists.
    source.AddResult("Where 1=0", AdoFakeResult({{"n", adInteger}}, {}));
    // The rows are there to be read: an engine that went on after the failed probe would overwrite
    // Alpha.yef, and the file check below would notice.
    source.AddResult("FROM Alpha", AdoFakeResult({{"ID", adVarWChar}, {"Note", adVarWChar}},
                                                 {{Text("7"), Text("x")}}));
    source.AddResult("FROM Beta", AdoFakeResult({{"ID", adVarWChar}}, {{Text("8")}}));
    // Takes the place of the fixture's factory for this case. The engine is declared after the
    // source, so it is destroyed first.
    AdoSetConnectionFactory([&source] { return source.CreateConnection(); });
    ExpEngine engine;
    std::vector<std::string> warnings;
    QObject::connect(&engine, &AppTaskBase::writeLog,
                     [&warnings](int level, const QString& message, const QString&) {
                       if (level == 4) warnings.push_back(message.toStdString());
                     });
    ASSERT_TRUE(engine.SetYDEFolder(QString::fromStdString(folder_.Root())));
    Write(Path("Alpha.yef"), "previous alpha\r\n");
    engine.OpenConnection("Fake", "", "");

    engine.BeginTable("Alpha", "Alpha.yef");
    DataAccessTable* alpha = engine.AddTable("", "Alpha", "t", false);
    // A null here would mean the optional table was taken for missing.
    ASSERT_NE(alpha, nullptr);
    const auto text = static_cast<YDEWriter::ValueGetter>(&DataAccessBase::GetText);
    engine.AddExportField("ID", text, "ID", kColumnNothing, alpha, true);
    EXPECT_NE(engine.AddExportField("Note", text, "Note", kColumnNothing, alpha, false), nullptr);
    // The failed probe is remembered until the export, which then skips the table.
    EXPECT_EQ(engine.ExportTable(""), -1);

    engine.BeginTable("Beta", "Beta.yef");
    DataAccessTable* beta = engine.AddTable("", "Beta", "t", true);
    engine.AddExportField("ID", text, "ID", kColumnNothing, beta, true);
    EXPECT_EQ(engine.ExportTable(""), 1);

    EXPECT_EQ(ReadFile(Path("Alpha.yef"), kNoFile), "previous alpha\r\n");
    EXPECT_EQ(ReadFile(Path("Beta.yef"), kNoFile), "8\r\n");
    ASSERT_EQ(engine.SkippedTables().Count(), 1);
    EXPECT_STREQ(static_cast<const XString*>(engine.SkippedTables().At(0))->Text(), "Alpha.yef");
    // Counted, not just searched for, because the failure arises at the probe and the skip at the
    // export, yet the log must name it once.
    EXPECT_EQ(std::count(warnings.begin(), warnings.end(),
                         "Skipped Alpha after a lost connection; the previous Alpha.yef is kept."),
              1);
  }
}

}  // namespace
