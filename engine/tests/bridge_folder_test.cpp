// The built program in an output folder holding what a restore, a sync tool
// or another user leaves under the program's own file names: a link to a
// file elsewhere, a link to nothing, a named pipe, a folder. No run waits on
// a pipe or writes through a link; each says what it found and ends with
// the outcome its file allows.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <memory>
#include <string>

#include "engine/tests/bridgelogname.h"
#include "engine/tests/bridgeprocess.h"
#include "engine/tests/demosource.h"
#include "platform/tests/namedpipe.h"
#include "testsupport/testfiles.h"
#include "testsupport/testtempfolder.h"

namespace {

enum class Plant { kLinkOutside, kDanglingLink, kPipe, kFolder };

const char* PlantName(Plant plant) {
  switch (plant) {
    case Plant::kLinkOutside:
      return "a link to a file elsewhere";
    case Plant::kDanglingLink:
      return "a link to nothing";
    case Plant::kPipe:
      return "a named pipe";
    case Plant::kFolder:
      return "a folder";
  }
  return "";
}

// What the program says it found under the name.
std::string FoundText(Plant plant) {
  switch (plant) {
    case Plant::kLinkOutside:
    case Plant::kDanglingLink:
      return "a symbolic link";
    case Plant::kPipe:
      return "a named pipe or device";
    case Plant::kFolder:
      return "a folder";
  }
  return "";
}

class BridgeFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!DemoSource::Available()) GTEST_SKIP() << "the SQLite ODBC driver is not installed";
    ASSERT_TRUE(home_.Ok());
    demo_ = std::make_unique<DemoSource>();
  }

  QString Home() const { return QString::fromStdString(home_.Root()); }
  QString Out() const { return Home() + QStringLiteral("/out"); }
  QString Logs() const { return Home() + QStringLiteral("/logs"); }
  QString Elsewhere() const { return Home() + QStringLiteral("/elsewhere"); }

  // The log file name of the demo school today on this installation.
  static QString LogName() { return BridgeLogName(QLatin1String(DemoSource::kSchool)); }

  // An attendance run into Out(); a run that waits on a pipe is ended after
  // a minute and shows as code -1.
  Outcome RunInto(const QProcessEnvironment& env, const QString& logFolder) {
    return RunBridge(DemoRunArguments(Out(), logFolder) << QStringLiteral("--att"), env, Home());
  }
  Outcome Run() { return RunInto(DemoEnvironment(*demo_, Home()), Logs()); }

  // Plants the entry at path; the file elsewhere holds a text of its own and
  // the dangling link points into the same folder, where nothing may appear.
  void PlantAt(const QString& path, Plant plant) {
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    ASSERT_TRUE(QDir().mkpath(Elsewhere()));
    QFile target(Elsewhere() + QStringLiteral("/target"));
    ASSERT_TRUE(target.open(QIODevice::WriteOnly | QIODevice::Truncate));
    target.write("not the program's");
    target.close();
    switch (plant) {
      case Plant::kLinkOutside:
        ASSERT_TRUE(QFile::link(target.fileName(), path));
        break;
      case Plant::kDanglingLink:
        ASSERT_TRUE(QFile::link(Elsewhere() + QStringLiteral("/nothing"), path));
        break;
      case Plant::kPipe:
        ASSERT_TRUE(MakeNamedPipe(path.toStdString()));
        break;
      case Plant::kFolder:
        ASSERT_TRUE(QDir().mkpath(path));
        break;
    }
  }

  // Nothing but the planted target stands elsewhere, with its own text.
  void ExpectNothingWrittenElsewhere() {
    EXPECT_EQ(QDir(Elsewhere())
                  .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("target")});
    EXPECT_EQ(ReadFile(Elsewhere() + QStringLiteral("/target"), kNoFile), "not the program's");
  }

  std::string Status() const {
    return ReadFile(Out() + QStringLiteral("/Data ExtractorStatus.tmp"), kNoFile);
  }
  static bool IsPlainFile(const QString& path) {
    const QFileInfo info(path);
    return info.isFile() && !info.isSymLink();
  }
  void Reset() {
    QDir(Out()).removeRecursively();
    QDir(Logs()).removeRecursively();
    QDir(Elsewhere()).removeRecursively();
    QDir(Home() + QStringLiteral("/Documents")).removeRecursively();
  }

  TestTempFolder home_;
  std::unique_ptr<DemoSource> demo_;
};

const Plant kAllPlants[] = {Plant::kLinkOutside, Plant::kDanglingLink, Plant::kPipe,
                            Plant::kFolder};

// The run state is read only from a regular file: anything else is set
// aside with a warning, the run succeeds and writes a new one, and the run
// after it reads that one.
TEST_F(BridgeFolderTest, ARunStateThatIsNoFileIsSetAsideAndWrittenAnew) {
  for (Plant plant : kAllPlants) {
    SCOPED_TRACE(PlantName(plant));
    Reset();
    const QString file = Out() + QStringLiteral("/SchoolConfig.xml");
    PlantAt(file, plant);
    const Outcome r = Run();
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("The run state " + file.toStdString() + " is " + FoundText(plant) +
                         ", not a file; it was moved to " + Out().toStdString() +
                         "/SchoolConfig-unreadable-"),
              std::string::npos)
        << r.out;
    EXPECT_TRUE(IsPlainFile(file));
    EXPECT_NE(ReadFile(file, kNoFile).find("<SchoolConfig>"), std::string::npos);
    ExpectNothingWrittenElsewhere();

    const Outcome next = Run();
    EXPECT_EQ(next.code, 0) << next.out << next.err;
    EXPECT_EQ(next.out.find("The run state "), std::string::npos) << next.out;
    EXPECT_EQ(next.out.find("Bridge Configuration Changed."), std::string::npos)
        << "the new run state is read";
  }
}

// A lock that cannot be taken refuses the run before it touches the folder:
// no status, no running marker, exit code 1.
TEST_F(BridgeFolderTest, ALockFileThatIsNoFileRefusesTheRun) {
  for (Plant plant : kAllPlants) {
    SCOPED_TRACE(PlantName(plant));
    Reset();
    const QString lock = Out() + QStringLiteral("/Extract.lock");
    PlantAt(lock, plant);
    const Outcome r = Run();
    EXPECT_EQ(r.code, 1) << r.out << r.err;
    EXPECT_NE(r.err.find("error\tFolder Lock Error\tThe lock file " + lock.toStdString() + " is " +
                         FoundText(plant) + "; this run changed nothing in the output folder.\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.out.find("Starting Execution..."), std::string::npos) << r.out;
    EXPECT_EQ(Status(), "<no file>");
    EXPECT_FALSE(QFile::exists(Out() + QStringLiteral("/ZovuveRtatus.tmp")));
    ExpectNothingWrittenElsewhere();
  }
}

// The log is never appended through a link nor waited on as a pipe: the run
// says it cannot write there and logs to the documents folder instead.
TEST_F(BridgeFolderTest, ALogFileThatIsNoFileMovesTheLogToTheDocuments) {
  for (Plant plant : kAllPlants) {
    SCOPED_TRACE(PlantName(plant));
    Reset();
    PlantAt(Logs() + QLatin1Char('/') + LogName(), plant);
    const Outcome r = Run();
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_NE(r.err.find("error\tLog File Error\tCould not write to: " + Logs().toStdString()),
              std::string::npos)
        << r.err;
    const std::string log = ReadFile(Home() + QStringLiteral("/Documents/") + LogName(), kNoFile);
    EXPECT_NE(log.find("Starting Execution..."), std::string::npos) << log;
    EXPECT_EQ(ReadFile(Out() + QLatin1Char('/') + LogName(), kNoFile), log)
        << "the copy is this run's log";
    ExpectNothingWrittenElsewhere();
  }
}

// The front end's files (the running marker, the status file, the finished
// marker) are read only from regular files and written under a name of
// their own, then renamed into place: whatever stands there neither holds
// the run nor takes its text elsewhere. Only a folder cannot be replaced;
// an outcome that cannot be written then fails the program.
TEST_F(BridgeFolderTest, TheFrontEndsFilesAreNeverWaitedOnOrWrittenThrough) {
  struct Case {
    const char* name;
    const char* endsWith;
    bool folderFails;
  };
  const Case kCases[] = {
      {"ZovuveRtatus.tmp", "\tExtract Running\r\n", false},
      {"Data ExtractorStatus.tmp", "\tSucceeded\tSucceeded\r\n", true},
      {"finished_bridge.tmp", "finished\r\n", true},
  };
  for (const Case& c : kCases) {
    for (Plant plant : kAllPlants) {
      SCOPED_TRACE(std::string(c.name) + ": " + PlantName(plant));
      Reset();
      const QString file = Out() + QLatin1Char('/') + QLatin1String(c.name);
      PlantAt(file, plant);
      const Outcome r = Run();
      ExpectNothingWrittenElsewhere();
      if (plant == Plant::kFolder) {
        EXPECT_EQ(r.code, c.folderFails ? 1 : 0) << r.out << r.err;
        if (c.folderFails) {
          EXPECT_NE(r.err.find("error\tStatus File Error\tCould not write to: " +
                               file.toStdString() + "\n"),
                    std::string::npos)
              << r.err;
        }
        continue;
      }
      EXPECT_EQ(r.code, 0) << r.out << r.err;
      EXPECT_TRUE(IsPlainFile(file));
      const std::string text = ReadFile(file, kNoFile);
      const std::string end = c.endsWith;
      EXPECT_TRUE(text.size() >= end.size() &&
                  text.compare(text.size() - end.size(), end.size(), end) == 0)
          << text;
    }
  }
}

// The attendance cache and its journals of a folder in use are never opened
// through a link or as a pipe: the run fails, says which cache, and writes
// nothing elsewhere.
TEST_F(BridgeFolderTest, ACacheFileThatIsNoFileFailsTheRun) {
  for (const char* name : {"Attendance.db", "Attendance.db-journal"}) {
    for (Plant plant : kAllPlants) {
      SCOPED_TRACE(std::string(name) + ": " + PlantName(plant));
      Reset();
      // A first run makes the folder one in use, whose cache the next run
      // opens rather than clears.
      ASSERT_EQ(Run().code, 0);
      const QString cache = Out() + QStringLiteral("/Attendance/");
      QFile::remove(cache + QLatin1String(name));
      PlantAt(cache + QLatin1String(name), plant);
      const Outcome r = Run();
      EXPECT_EQ(r.code, 1) << r.out << r.err;
      EXPECT_NE(r.out.find("The attendance cache " + Out().toStdString() +
                           "/Attendance/Attendance.db could not be opened."),
                std::string::npos)
          << r.out;
      EXPECT_NE(Status().find("\tFailed\t"), std::string::npos) << Status();
      ExpectNothingWrittenElsewhere();
    }
  }
}

// Without a sound home (as under a service) and with a log folder that
// cannot be made, the log goes to the XDG data folder, else the output
// folder; no folder is ever made at the file-system root.
TEST_F(BridgeFolderTest, WithoutAHomeTheLogFallsBackBelowTheUsersFolders) {
  const bool rootDocumentsBefore = QFileInfo::exists(QStringLiteral("/Documents"));
  struct Case {
    const char* name;
    const char* home;  // null: unset
    bool dataHome;
    QString expected;
  };
  const QString data = Home() + QStringLiteral("/data");
  const Case kCases[] = {
      {"no HOME, an XDG data folder", nullptr, true,
       data + QStringLiteral("/Zentrova Software/Logs")},
      {"no HOME, no XDG data folder", nullptr, false, Out()},
      {"HOME at the root", "/", false, Out()},
  };
  QFile blocker(Home() + QStringLiteral("/blocker"));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Reset();
    QDir(data).removeRecursively();
    QProcessEnvironment env = DemoEnvironment(*demo_, Home());
    env.remove(QStringLiteral("HOME"));
    if (c.home) env.insert(QStringLiteral("HOME"), QLatin1String(c.home));
    env.remove(QStringLiteral("XDG_DATA_HOME"));
    if (c.dataHome) env.insert(QStringLiteral("XDG_DATA_HOME"), data);
    const QString unusable = Home() + QStringLiteral("/blocker/logs");
    const Outcome r = RunInto(env, unusable);
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_NE(r.err.find("error\tLog File Error\tCould not write to: " + unusable.toStdString()),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find(". Will now write to: " + c.expected.toStdString() + "/"),
              std::string::npos)
        << r.err;
    const std::string log = ReadFile(c.expected + QLatin1Char('/') + LogName(), kNoFile);
    EXPECT_NE(log.find("Starting Execution..."), std::string::npos) << log;
    if (!rootDocumentsBefore) {
      EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/Documents")));
    }
  }
}

}  // namespace
