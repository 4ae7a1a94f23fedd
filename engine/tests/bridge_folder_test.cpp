// The built program in an output folder holding what a restore, a sync tool
// or another user leaves under the program's own file names: a link to a
// file elsewhere, a link to nothing, a named pipe, a folder. No run waits on
// a pipe or writes through a link; each says what it found and ends with
// the outcome its file allows. Links among the folders above those names
// are the user's own and work as plain folders.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/tests/bridgelogname.h"
#include "engine/tests/bridgeprocess.h"
#include "engine/tests/demosource.h"
#include "libraries/sqlitewrapper/cpp/database.h"
#include "libraries/sqlitewrapper/cpp/query.h"
#include "platform/tests/failio.h"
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

  // An attendance run into folder with the wall clock pinned at hour on
  // the school's last day, so runs into different folders write the same
  // bytes.
  Outcome RunPinned(const QString& folder, int hour,
                    const std::string& school = DemoSource::kSchool) {
    QProcessEnvironment env = DemoEnvironment(*demo_, Home());
    env.insert(QStringLiteral("LD_PRELOAD"), QLatin1String(kFailIoLibrary));
    env.insert(QStringLiteral("TZ"), QStringLiteral("UTC"));
    const auto clock = FailIoClock(2013, 6, 14, hour, 0);
    env.insert(QString::fromStdString(clock.first), QString::fromStdString(clock.second));
    return RunBridge(
        DemoRunArguments(folder, Logs(), DemoSource::kDsn, school) << QStringLiteral("--att"), env,
        Home());
  }

  // The files of the output folder by name, the cache as its rows (always
  // there); the log copy, which names the folder, is left out.
  static std::map<QString, std::string> Files(const QString& folder) {
    std::map<QString, std::string> files;
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden)) {
      if (!name.endsWith(QLatin1String(".log"))) files[name] = ReadFile(folder + '/' + name);
    }
    sqlite::Database cache;
    cache.Open((folder + QStringLiteral("/Attendance/Attendance.db")).toStdString().c_str(),
               sqlite::DatabaseKey());
    sqlite::Query rows(cache);
    rows.Prepare(
        "SELECT group_concat(quote(stdkey) || quote(attdate) || quote(perkey) || quote(header) || "
        "quote(oldcode) || quote(newcode), ' ') FROM (SELECT * FROM PERIOD_ATT ORDER BY stdkey, "
        "attdate, perkey, header)");
    const char* text = rows.Step() ? rows.StringColumn(0) : nullptr;
    files[QStringLiteral("Attendance/Attendance.db")] = text != nullptr ? text : "<no rows>";
    rows.Finalize();
    return files;
  }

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
// through a link or as a pipe: the run fails, says which cache and what
// stands under which name, and writes nothing elsewhere.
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
      EXPECT_NE(r.out.find("log\tError        \t"), std::string::npos) << r.out;
      EXPECT_NE(r.out.find("The attendance cache " + cache.toStdString() +
                           "Attendance.db could not be opened: " + cache.toStdString() + name +
                           " is " + FoundText(plant) + ", not a file.\n"),
                std::string::npos)
          << r.out;
      EXPECT_NE(Status().find("\tFailed\t"), std::string::npos) << Status();
      ExpectNothingWrittenElsewhere();
    }
  }
}

// The output folder under a linked folder (a linked home, mount or share),
// or with its "Attendance" folder a link to a folder elsewhere: the run
// writes the files of a plain folder, byte for byte, and the cache lies
// where the link leads. A cache found damaged there is set aside beside it
// and built anew, and one of a changed configuration is deleted and built
// anew, as in a plain folder.
TEST_F(BridgeFolderTest, LinkedFoldersWorkAsPlainOnes) {
  struct Case {
    const char* name;
    const char* out;     // the output folder given, under Home()
    const char* link;    // a link made first, or null
    const char* target;  // the folder it leads to
    const char* cache;   // the folder the cache is in, reached without links
  };
  const Case kCases[] = {
      {"a plain folder", "plain/out", nullptr, nullptr, "plain/out/Attendance"},
      {"under a linked folder", "linked/out", "linked", "real", "real/out/Attendance"},
      {"its Attendance folder a link", "out", "out/Attendance", "cache", "cache"},
  };
  std::map<QString, std::string> plain;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const QString out = Home() + '/' + QLatin1String(c.out);
    const QString cache = Home() + '/' + QLatin1String(c.cache);
    if (c.link != nullptr) {
      const QString link = Home() + '/' + QLatin1String(c.link);
      ASSERT_TRUE(QDir().mkpath(Home() + '/' + QLatin1String(c.target)));
      ASSERT_TRUE(QDir().mkpath(QFileInfo(link).path()));
      ASSERT_TRUE(QFile::link(Home() + '/' + QLatin1String(c.target), link));
    }
    const Outcome first = RunPinned(out, 12);
    ASSERT_EQ(first.code, 0) << first.out << first.err;
    const std::map<QString, std::string> files = Files(out);
    EXPECT_TRUE(files.count(QStringLiteral("Update 20130614120000.YDU"))) << first.out;
    EXPECT_TRUE(IsPlainFile(cache + QStringLiteral("/Attendance.db")));
    if (plain.empty()) {
      plain = files;
    } else {
      EXPECT_EQ(files.size(), plain.size());
      for (const auto& [name, bytes] : plain) {
        EXPECT_EQ(files.count(name) != 0 ? files.at(name) : kNoFile, bytes) << name.toStdString();
      }
      EXPECT_TRUE(QFileInfo(Home() + '/' + QLatin1String(c.link)).isSymLink());
    }

    ASSERT_TRUE(QFile::remove(cache + QStringLiteral("/Attendance.db")));
    WriteFile((cache + QStringLiteral("/Attendance.db")).toStdString(),
              "no database, just some text in its place");
    const Outcome damaged = RunPinned(out, 13);
    EXPECT_EQ(damaged.code, 0) << damaged.out << damaged.err;
    EXPECT_NE(damaged.out.find("The attendance cache " + out.toStdString() +
                               "/Attendance/Attendance.db is damaged ("),
              std::string::npos)
        << damaged.out;
    EXPECT_EQ(ReadFile(cache + QStringLiteral("/Attendance-damaged-20130614130000.db"), kNoFile),
              "no database, just some text in its place");
    EXPECT_EQ(Files(out).at(QStringLiteral("Attendance/Attendance.db")),
              plain.at(QStringLiteral("Attendance/Attendance.db")))
        << "built anew from the whole year";

    const Outcome changed = RunPinned(out, 14, DemoSource::kOtherSchool);
    EXPECT_EQ(changed.code, 0) << changed.out << changed.err;
    EXPECT_NE(changed.out.find("Bridge Configuration Changed."), std::string::npos);
    EXPECT_NE(changed.out.find("Attendance: a new cache is read from the school's first day."),
              std::string::npos)
        << changed.out;
    EXPECT_TRUE(IsPlainFile(cache + QStringLiteral("/Attendance.db")));
    if (c.link != nullptr) {
      EXPECT_TRUE(QFileInfo(Home() + '/' + QLatin1String(c.link)).isSymLink());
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
