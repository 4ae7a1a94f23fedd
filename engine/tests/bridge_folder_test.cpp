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

#include <filesystem>
#include <map>
#include <memory>
#include <set>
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
  // bytes; faults are the shim's variables that arm one.
  Outcome RunPinned(const QString& folder, int hour,
                    const std::string& school = DemoSource::kSchool,
                    const std::map<QString, QString>& faults = {}) {
    QProcessEnvironment env = DemoEnvironment(*demo_, Home());
    env.insert(QStringLiteral("LD_PRELOAD"), QLatin1String(kFailIoLibrary));
    for (const auto& [name, value] : faults) env.insert(name, value);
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

  // Every entry below folder by its path: a file by its bytes, a link by
  // where it leads (never followed), a folder as "<folder>". The report a
  // run always writes (its markers, status, lock and log) is left out.
  static std::map<std::string, std::string> Tree(const QString& folder) {
    namespace fs = std::filesystem;
    static const std::set<std::string> kReport = {"ZovuveRtatus.tmp", "Data ExtractorStatus.tmp",
                                                  "finished_bridge.tmp", "Extract.lock"};
    std::map<std::string, std::string> tree;
    const fs::path root = folder.toStdString();
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
      const std::string name = fs::relative(entry.path(), root).string();
      const std::string file = entry.path().filename().string();
      if (kReport.count(file) != 0 || entry.path().extension() == ".log") continue;
      tree[name] = entry.is_symlink()     ? "-> " + fs::read_symlink(entry.path()).string()
                   : entry.is_directory() ? "<folder>"
                                          : ReadFile(entry.path().string());
    }
    return tree;
  }
  // The real path of a folder, as a cache records it.
  static std::string Real(const QString& folder) {
    return QFileInfo(folder).canonicalFilePath().toStdString();
  }
  // The line that refuses a run of folder whose cache belongs to owner.
  static std::string Refusal(const QString& folder, const std::string& owner) {
    return "error\tAttendance Cache In Use\tThe attendance cache " + folder.toStdString() +
           "/Attendance/Attendance.db belongs to the output folder " + owner +
           ", which still uses it; the output folder " + folder.toStdString() +
           " cannot share it, as each importer would miss what the other was sent.\n";
  }
  // Makes the folder's "Attendance" a link to target.
  static void LinkCache(const QString& folder, const QString& target) {
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(QDir().mkpath(target));
    ASSERT_TRUE(QFile::link(target, folder + QStringLiteral("/Attendance")));
  }
  // The update files of the folder, in name order.
  static QStringList UpdateFiles(const QString& folder) {
    return QDir(folder).entryList({QStringLiteral("*.YDU")}, QDir::Files, QDir::Name);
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

// A run state value may name a character by its reference: one with a
// Windows-1252 code (the euro sign is 0x80 there) is that character, and
// the cache goes to the global folder so named; one without a code, or one
// to NUL (which would end the value there), fails the run with a line
// naming the reference and the file, which stays as it is, and so does
// every other folder.
TEST_F(BridgeFolderTest, ARunStateValueMayNameItsCharactersByReference) {
  const QString file = Out() + QStringLiteral("/SchoolConfig.xml");
  const QString global = Home() + QStringLiteral("/G\u20AC");
  ASSERT_TRUE(QDir().mkpath(global));
  ASSERT_EQ(RunPinned(Out(), 12).code, 0);
  const std::string empty = "<GlobalFolder GlobalFolderValue=\"\"/>";
  const std::string state = ReadFile(file.toStdString());
  ASSERT_NE(state.find(empty), std::string::npos) << state;
  auto name = [&](const std::string& value) {
    WriteFile(file.toStdString(),
              std::string(state).replace(state.find(empty), empty.size(),
                                         "<GlobalFolder GlobalFolderValue=\"" + value + "\"/>"));
  };

  name(Home().toStdString() + "/G&#x20ac;/");
  const Outcome euro = RunPinned(Out(), 13);
  ASSERT_EQ(euro.code, 0) << euro.out << euro.err;
  EXPECT_TRUE(IsPlainFile(global + QStringLiteral("/Attendance/Attendance.db")));
  EXPECT_NE(ReadFile(file.toStdString())
                .find("<GlobalFolder GlobalFolderValue=\"" + Home().toStdString() + "/G\x80/\"/>"),
            std::string::npos)
      << "written back as its byte";

  struct Refused {
    const char* reference;
    const char* reason;
  };
  const char kNoCode[] = " names a character without a Windows-1252 code: ";
  const char kNul[] = " names the null character, which no value can hold: ";
  const Refused kRefused[] = {
      {"&#x65E5;", kNoCode}, {"&#128;", kNoCode}, {"&#0;", kNul}, {"&#x0;", kNul}};
  for (const Refused& c : kRefused) {
    SCOPED_TRACE(c.reference);
    // What precedes a NUL names a folder that is there.
    name(Home().toStdString() + "/G\x80" + c.reference + ".other/");
    const std::string written = ReadFile(file.toStdString());
    const auto before = Tree(Home());
    const Outcome refused = RunPinned(Out(), 14);
    EXPECT_EQ(refused.code, 1) << refused.out << refused.err;
    EXPECT_NE(refused.out.find(std::string("\tCharacter reference ") + c.reference + c.reason +
                               file.toStdString() + "\n"),
              std::string::npos)
        << refused.out;
    EXPECT_NE(Status().find("\tFailed\t"), std::string::npos) << Status();
    EXPECT_EQ(ReadFile(file.toStdString()), written);
    EXPECT_EQ(Tree(Home()), before);
  }
}

// The folder's record of the global folder its runs last worked on
// ("Attendance/SchoolConfig.xml") names no cache when no run can use what
// it names: a reference to NUL, or a relative path. A run on the folder's
// own cache then finds its configuration unchanged and keeps what the
// importer was sent, and the record stays as it is. Read up to the NUL, it
// would name the folder G and have the run clean up after a cache it never
// worked on.
TEST_F(BridgeFolderTest, ARecordOfACacheFolderNoRunCanUseNamesNoCache) {
  const QString g = Home() + QStringLiteral("/G");
  const std::string kValues[] = {g.toStdString() + "&#0;.other/", g.toStdString() + "&#x00;/",
                                 "G/"};
  for (const std::string& value : kValues) {
    SCOPED_TRACE(value);
    Reset();
    ASSERT_TRUE(QDir().mkpath(g));
    ASSERT_EQ(RunPinned(Out(), 12).code, 0);
    const QStringList sent = UpdateFiles(Out());
    ASSERT_FALSE(sent.isEmpty());
    const std::string record = Out().toStdString() + "/Attendance/SchoolConfig.xml";
    const std::string text = "<SchoolConfig>\r\n<GlobalFolder GlobalFolderValue=\"" + value +
                             "\"/>\r\n</SchoolConfig>\r\n";
    WriteFile(record, text);
    const auto before = Tree(g);

    const Outcome r = RunPinned(Out(), 13);
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_EQ(r.out.find("Attendance Cache Changed."), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Bridge Configuration Did Not Change."), std::string::npos) << r.out;
    const QStringList now = UpdateFiles(Out());
    EXPECT_EQ(now.mid(0, sent.size()), sent) << "the update files the importer was sent stay";
    EXPECT_EQ(ReadFile(record), text);
    EXPECT_EQ(Tree(g), before);
  }
}

// Sets the GlobalFolder value of the folder's run state; "" clears it.
void NameGlobalFolder(const QString& folder, const std::string& value) {
  const std::string file = folder.toStdString() + "/SchoolConfig.xml";
  std::string state = ReadFile(file);
  const std::string key = "<GlobalFolder GlobalFolderValue=\"";
  const size_t at = state.find(key);
  ASSERT_NE(at, std::string::npos) << state;
  const size_t end = state.find('"', at + key.size());
  state.replace(at + key.size(), end - at - key.size(), value);
  WriteFile(file, state);
}

// A folder under the name of the record of the global folder
// ("Attendance/SchoolConfig.xml") takes no record: a run with a global
// folder fails before anything changes, whether its cache moves there, its
// runs work on it already, or its configuration changed, with a line that
// names the file and what it is. Once the folder is gone the next run
// records the global folder.
TEST_F(BridgeFolderTest, AFolderUnderTheNameOfTheCacheFolderRecordFailsTheRun) {
  struct Case {
    const char* name;
    bool recorded;       // a run worked on the global folder before
    const char* school;  // of the failing run
  };
  const Case kCases[] = {
      {"the cache moves to the global folder", false, DemoSource::kSchool},
      {"the runs work on the global folder", true, DemoSource::kSchool},
      {"the configuration changed", true, "102"},
  };
  const QString g = Home() + QStringLiteral("/G");
  const QString record = Out() + QStringLiteral("/Attendance/SchoolConfig.xml");
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Reset();
    QDir(g).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(g));
    ASSERT_EQ(RunPinned(Out(), 12).code, 0);
    ASSERT_NO_FATAL_FAILURE(NameGlobalFolder(Out(), g.toStdString() + "/"));
    if (c.recorded) {
      ASSERT_EQ(RunPinned(Out(), 13).code, 0);
      ASSERT_TRUE(QFile::remove(record));
    }
    ASSERT_TRUE(QDir().mkpath(record));
    const auto before = Tree(Home());

    const Outcome r = RunPinned(Out(), 14, c.school);
    EXPECT_EQ(r.code, 1) << r.out << r.err;
    EXPECT_NE(r.out.find("\tThe record " + record.toStdString() +
                         " of the global folder whose cache this output folder's runs work on "
                         "is a folder, not a file; nothing was changed.\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(Status().find("\tFailed\t"), std::string::npos) << Status();
    EXPECT_EQ(Tree(Home()), before);

    ASSERT_TRUE(QDir(record).removeRecursively());
    const Outcome next = RunPinned(Out(), 15, c.school);
    EXPECT_EQ(next.code, 0) << next.out << next.err;
    EXPECT_NE(ReadFile(record.toStdString(), kNoFile)
                  .find("GlobalFolderValue=\"" + g.toStdString() + "/\""),
              std::string::npos);
  }
}

// A record of the global folder that cannot be removed once the value is
// cleared (here the file system refuses its unlink) fails the run with a
// line naming the file: left there unseen, it would have every later run
// clean up again. The run after it, once the record can go, cleans up once
// and removes it, and the one after that finds nothing changed.
TEST_F(BridgeFolderTest, ARecordOfTheCacheFolderThatCannotBeRemovedFailsTheRun) {
  const QString g = Home() + QStringLiteral("/G");
  const QString record = Out() + QStringLiteral("/Attendance/SchoolConfig.xml");
  ASSERT_TRUE(QDir().mkpath(g));
  ASSERT_EQ(RunPinned(Out(), 12).code, 0);
  ASSERT_NO_FATAL_FAILURE(NameGlobalFolder(Out(), g.toStdString() + "/"));
  ASSERT_EQ(RunPinned(Out(), 13).code, 0);
  const std::string recorded = ReadFile(record.toStdString(), kNoFile);
  ASSERT_NE(recorded.find(g.toStdString()), std::string::npos) << recorded;
  ASSERT_NO_FATAL_FAILURE(NameGlobalFolder(Out(), ""));

  const Outcome r = RunPinned(Out(), 14, DemoSource::kSchool,
                              {{QStringLiteral("FAILIO_OP"), QStringLiteral("fileop")},
                               {QStringLiteral("FAILIO_DIR"), record},
                               {QStringLiteral("FAILIO_ERRNO"), QStringLiteral("13")}});
  EXPECT_EQ(r.code, 1) << r.out << r.err;
  EXPECT_NE(r.out.find("\tThe record " + record.toStdString() +
                       " says this output folder's runs worked on the cache in the global folder " +
                       g.toStdString() +
                       "/; it could not be removed (error 5), and left there it would have every "
                       "later run clean up again.\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(Status().find("\tFailed\t"), std::string::npos) << Status();
  EXPECT_EQ(ReadFile(record.toStdString(), kNoFile), recorded);

  const Outcome next = RunPinned(Out(), 15);
  EXPECT_EQ(next.code, 0) << next.out << next.err;
  EXPECT_NE(next.out.find("Bridge Configuration Changed."), std::string::npos) << next.out;
  EXPECT_EQ(ReadFile(record.toStdString(), kNoFile), kNoFile);
  const Outcome after = RunPinned(Out(), 16);
  EXPECT_EQ(after.code, 0) << after.out << after.err;
  EXPECT_NE(after.out.find("Bridge Configuration Did Not Change."), std::string::npos) << after.out;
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

// Two output folders whose "Attendance" leads to one folder would share the
// marks: a change sent to one importer would never reach the other. The
// cache belongs to the folder that used it first; a run of the other is
// refused before it changes anything, whether it is that folder's first
// run or one after a configuration change, whose clean-up would delete the
// cache.
TEST_F(BridgeFolderTest, ASecondOutputFolderOfOneCacheIsRefusedAndChangesNothing) {
  struct Case {
    const char* name;
    bool ranBefore;  // the second folder had a cache of its own until now
    const char* school;
  };
  const Case kCases[] = {
      {"the second folder's first run", false, DemoSource::kSchool},
      {"a run after a configuration change", true, DemoSource::kOtherSchool},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const QString shared = Home() + QStringLiteral("/shared");
    const QString first = Home() + QStringLiteral("/first");
    const QString second = Home() + QStringLiteral("/second");
    for (const QString& folder : {shared, first, second}) QDir(folder).removeRecursively();
    LinkCache(first, shared);
    ASSERT_EQ(RunPinned(first, 12).code, 0);
    if (c.ranBefore) {
      ASSERT_EQ(RunPinned(second, 12).code, 0);
      ASSERT_EQ(UpdateFiles(second).size(), 1);
      ASSERT_TRUE(QDir().rename(second + QStringLiteral("/Attendance"),
                                Home() + QStringLiteral("/second-cache")));
      ASSERT_TRUE(QFile::link(shared, second + QStringLiteral("/Attendance")));
      QDir(Home() + QStringLiteral("/second-cache")).removeRecursively();
    } else {
      LinkCache(second, shared);
    }
    const auto firstBefore = Tree(first);
    const auto secondBefore = Tree(second);
    const auto sharedBefore = Tree(shared);

    const Outcome refused = RunPinned(second, 13, c.school);
    EXPECT_EQ(refused.code, 1) << refused.out << refused.err;
    EXPECT_NE(refused.err.find(Refusal(second, Real(first))), std::string::npos) << refused.err;
    EXPECT_NE(refused.out.find("log\tError        \t"), std::string::npos) << refused.out;
    EXPECT_NE(
        ReadFile(second + QStringLiteral("/Data ExtractorStatus.tmp"), kNoFile).find("\tFailed\t"),
        std::string::npos);
    EXPECT_EQ(Tree(first), firstBefore);
    EXPECT_EQ(Tree(second), secondBefore);
    EXPECT_EQ(Tree(shared), sharedBefore);

    // The cache's own folder goes on as before.
    const Outcome again = RunPinned(first, 14);
    EXPECT_EQ(again.code, 0) << again.out;
    EXPECT_EQ(again.out.find("Bridge Configuration Changed."), std::string::npos);
  }
}

// Two output folders that name one global folder would share its cache the
// same way: the second is refused as well.
TEST_F(BridgeFolderTest, ASecondOutputFolderOfOneGlobalFolderIsRefused) {
  const QString global = Home() + QStringLiteral("/global");
  const QString first = Home() + QStringLiteral("/first");
  const QString second = Home() + QStringLiteral("/second");
  ASSERT_TRUE(QDir().mkpath(global));
  for (const QString& folder : {first, second}) {
    ASSERT_EQ(RunPinned(folder, 12).code, 0);
    // The global folder, as the program that shares it enters it.
    const std::string state = ReadFile(folder + QStringLiteral("/SchoolConfig.xml"));
    const std::string empty = "<GlobalFolder GlobalFolderValue=\"\"/>";
    ASSERT_NE(state.find(empty), std::string::npos) << state;
    WriteFile((folder + QStringLiteral("/SchoolConfig.xml")).toStdString(),
              std::string(state).replace(
                  state.find(empty), empty.size(),
                  "<GlobalFolder GlobalFolderValue=\"" + global.toStdString() + "/\"/>"));
  }
  const Outcome firstRun = RunPinned(first, 13);
  ASSERT_EQ(firstRun.code, 0) << firstRun.out;
  EXPECT_TRUE(IsPlainFile(global + QStringLiteral("/Attendance/Attendance.db")));
  const auto before = Tree(global);
  const auto secondBefore = Tree(second);

  const Outcome refused = RunPinned(second, 14);
  EXPECT_EQ(refused.code, 1) << refused.out << refused.err;
  EXPECT_NE(refused.err.find("error\tAttendance Cache In Use\tThe attendance cache " +
                             global.toStdString() +
                             "/Attendance/Attendance.db belongs to the output folder " +
                             Real(first) + ", which still uses it; the output folder " +
                             second.toStdString() + " cannot share it"),
            std::string::npos)
      << refused.err;
  EXPECT_EQ(Tree(global), before);
  EXPECT_EQ(Tree(second), secondBefore);
}

// A cache follows its output folder when the whole folder is moved or
// renamed, and a copied folder's cache is the copy's own: each importer
// then gets the change made after the move or copy, once.
TEST_F(BridgeFolderTest, AMovedOrCopiedOutputFolderWorksOnItsCache) {
  const char* kChange =
      "INSERT INTO Attendance_By_Class VALUES ('101', '1001', '2013-06-13', 'A', '5', '5', '5', "
      "NULL, '2013-06-14 12:30:00', NULL);";
  const std::string kChangedRow = "\r\n1001\t06/13/2013\t5\tA\t";
  const QString shared = Home() + QStringLiteral("/shared");
  const QString linked = Home() + QStringLiteral("/linked");
  const QString moved = Home() + QStringLiteral("/moved");
  const QString plain = Home() + QStringLiteral("/plain");
  const QString copy = Home() + QStringLiteral("/copy");
  const QString other = Home() + QStringLiteral("/other");
  LinkCache(linked, shared);
  ASSERT_EQ(RunPinned(linked, 12).code, 0);
  ASSERT_EQ(RunPinned(plain, 12).code, 0);
  ASSERT_TRUE(QDir().rename(linked, moved));
  std::filesystem::copy(plain.toStdString(), copy.toStdString(),
                        std::filesystem::copy_options::recursive);
  demo_->Apply(kChange);

  for (const QString& folder : {moved, copy, plain}) {
    SCOPED_TRACE(folder.toStdString());
    const Outcome r = RunPinned(folder, 13);
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_EQ(r.out.find("Bridge Configuration Changed."), std::string::npos);
    const QStringList updates = UpdateFiles(folder);
    ASSERT_EQ(updates.size(), 2) << updates.join(' ').toStdString();
    EXPECT_EQ(updates.back(), QStringLiteral("Update 20130614130000.YDU"));
    const std::string update = ReadFile(folder + '/' + updates.back());
    EXPECT_NE(update.find(kChangedRow), std::string::npos) << update;
    EXPECT_EQ(update.find(kChangedRow), update.rfind(kChangedRow)) << "sent once";
    // The folder it was before, copied or moved, no longer uses the cache.
    const std::string was = Real(Home()) + (folder == moved ? "/linked" : "/plain");
    EXPECT_EQ(r.out.find("belonged to the output folder") != std::string::npos, folder != plain)
        << r.out;
    if (folder != plain) {
      EXPECT_NE(r.out.find("Attendance: the cache " + folder.toStdString() +
                           "/Attendance/Attendance.db belonged to the output folder " + was +
                           ", which no longer uses it; it now belongs to " + folder.toStdString() +
                           "/\n"),
                std::string::npos)
          << r.out;
    }
  }
  // The moved folder holds its cache as firmly as before.
  LinkCache(other, shared);
  const Outcome refused = RunPinned(other, 14);
  EXPECT_EQ(refused.code, 1);
  EXPECT_NE(refused.err.find(Refusal(other, Real(moved))), std::string::npos) << refused.err;
}

// A folder reached through a link whose real path holds what no
// Windows-1252 text can: once moved, its cache is taken over as any moved
// folder's, and the runs after go on with it; the line shows each such
// character as a '?'. An ASCII real path is the control.
TEST_F(BridgeFolderTest, AMovedFolderTakesItsCacheOverWhateverItsRealPathHolds) {
  struct Case {
    const char* name;
    QString real;       // the folder behind the link, then where it moves
    std::string shown;  // the recorded folder as the line shows it
  };
  const QString school = QString::fromUtf8("\xd0\xa8\xd0\xba\xd0\xbe\xd0\xbb\xd0\xb0");  // Школа
  const Case kCases[] = {
      {"a Cyrillic real path", school, "?????"},
      {"an ASCII real path", QStringLiteral("school"), "school"},
  };
  int row = 0;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const QString real = Home() + '/' + c.real;
    const QString moved = real + QStringLiteral("-moved");
    const QString link = Home() + QStringLiteral("/ascii");
    const QString folder = link + QStringLiteral("/out");
    QFile::remove(link);
    ASSERT_TRUE(QDir().mkpath(real));
    ASSERT_TRUE(QFile::link(real, link));
    ASSERT_EQ(RunPinned(folder, 12).code, 0);

    ASSERT_TRUE(QDir().rename(real, moved));
    ASSERT_TRUE(QFile::remove(link));
    ASSERT_TRUE(QFile::link(moved, link));
    for (int hour : {13, 14}) {
      SCOPED_TRACE(hour);
      // A new absence before each run, on a day of its own.
      const std::string day = std::to_string(10 + row++);
      demo_->Apply("INSERT INTO Attendance_By_Class VALUES ('101', '1001', '2013-06-" + day +
                   "', 'A', '5', '5', '5', NULL, '2013-06-14 12:30:00', NULL);");
      const Outcome r = RunPinned(folder, hour);
      ASSERT_EQ(r.code, 0) << r.out << r.err;
      EXPECT_EQ(r.err.find("Attendance Cache In Use"), std::string::npos) << r.err;
      EXPECT_EQ(r.out.find("Bridge Configuration Changed."), std::string::npos);
      const std::string tookOver = "Attendance: the cache " + folder.toStdString() +
                                   "/Attendance/Attendance.db belonged to the output folder " +
                                   Real(Home()) + '/' + c.shown +
                                   "/out, which no longer uses it; it now belongs to " +
                                   folder.toStdString() + "/\n";
      EXPECT_EQ(r.out.find(tookOver) != std::string::npos, hour == 13) << r.out;
      const QStringList updates = UpdateFiles(folder);
      ASSERT_FALSE(updates.isEmpty());
      const std::string update = ReadFile(folder + '/' + updates.back());
      const std::string changed = "\r\n1001\t06/" + day + "/2013\t5\tA\t";
      EXPECT_NE(update.find(changed), std::string::npos) << update;
    }
    QFile::remove(link);
  }
}

}  // namespace
