/*
 * Checks the writer by comparing exact text, TABs and line ends included, in two memory buffers
 * that take the place of output and error. The line formats sit in a table of named cases, each
 * with a function that calls slots and the text expected on both streams; one test runs them all.
 * Two further tests use the fixture's writer to check flushing and UTF-8, and the last compares
 * the pointers from Instance.
 */
#include "framework/qelmessagewriter.h"

#include <gtest/gtest.h>

#include <QBuffer>

#include <functional>

namespace {

class MessageWriterTest : public ::testing::Test {
 protected:
  // The buffers are opened after writer_ was built on them, which works because the writer's
  // constructor writes nothing.
  void SetUp() override {
    out_.open(QIODevice::WriteOnly);
    err_.open(QIODevice::WriteOnly);
  }
  std::string Out() const { return out_.data().toStdString(); }
  std::string Err() const { return err_.data().toStdString(); }

  // Both buffers are declared before writer_ so that they are destroyed after it: the writer's
  // destructor still flushes into them.
  QBuffer out_;
  QBuffer err_;
  QelMessageWriter writer_{&out_, &err_};
};

// out and err hold the full text expected on each stream, so an empty string asserts that nothing
// was written there.
struct Case {
  const char* name;
  std::function<void(QelMessageWriter&)> call;
  const char* out;
  const char* err;
};

const QString E;  // an empty field

const Case kCases[] = {
    {"version",
     [](QelMessageWriter& w) {
       w.outVersion("brennix", "3.1.0.0", "2.00.0033", "Brennix (Data Extractor)",
                    "/opt/help/BrennixGuide.pdf");
     },
     "version\tbrennix\t3.1.0.0\t2.00.0033\tBrennix (Data Extractor)\t"
     "/opt/help/BrennixGuide.pdf\n",
     ""},
    {"params with empty default",
     [](QelMessageWriter& w) { w.outParams("path", "folder", "YDE Folder", "Set", E); },
     "params\tpath\tfolder\tYDE Folder\tSet\t\n", ""},
    {"hidden param", [](QelMessageWriter& w) { w.outHiddenParam("k", "v", "d"); },
     "hidden_param\tk\tv\td\n", ""},
    {"tree", [](QelMessageWriter& w) { w.outTree("p", "k", "parent", "n", "d"); },
     "tree\tp\tk\tparent\tn\td\n", ""},
    {"hidden", [](QelMessageWriter& w) { w.outHidden("k", "t", "n", "h", "d"); },
     "hidden\tk\tt\tn\th\td\n", ""},
    {"file, number, date",
     [](QelMessageWriter& w) {
       // Each empty default shows up as a trailing TAB in the expected line.
       w.outFile("k", "*.dat", E);
       w.outNumber("k", "min=3", E);
       w.outDate("k", "2009-09-08", "2010-06-18", E);
     },
     "file\tk\t*.dat\t\nnumber\tk\tmin=3\t\ndate\tk\t2009-09-08\t2010-06-18\t\n", ""},
    {"test puts the group first",
     [](QelMessageWriter& w) { w.outTest("fail", "school", "Parameter not valid."); },
     "test\tschool\tfail\tParameter not valid.\n", ""},
    {"status and manage",
     [](QelMessageWriter& w) {
       w.outStatus("success", "2026/12/17", "m");
       w.outManage("fail", "m2");
     },
     "status\tsuccess\t2026/12/17\tm\nmanage\tfail\tm2\n", ""},
    {"progress with and without total",
     [](QelMessageWriter& w) {
       w.outProgress("start_progress", 0);
       w.outProgress("end_progress", -1);
       w.outSetting("start_setting", 2);
       w.outSetting("end_setting", -1);
     },
     "start_progress\t0\nend_progress\nstart_setting\t2\nend_setting\n", ""},
    {"progress increment",
     [](QelMessageWriter& w) {
       w.outProgress_increment("Reading...");
       w.outProgress_increment(E);
     },
     "inc_progress\tReading...\ninc_progress\n", ""},
    {"empty progress warning is a plain step",
     [](QelMessageWriter& w) {
       w.outProgress_warning("Skipped");
       w.outProgress_warning(E);
     },
     "warn_progress\tSkipped\ninc_progress\n", ""},
    {"setting increments",
     [](QelMessageWriter& w) {
       w.outSetting_increment("setting", "connection", "dsn", "X");
       w.outSetting_increment("setting", "connection", "dsn", "X", "g");
     },
     "setting\tconnection\tdsn\tX\nsetting\tconnection\tdsn\tX\tg\n", ""},
    {"list keywords",
     [](QelMessageWriter& w) {
       w.outList("list", "k", "1", "List 1", E);
       w.outList("bridgelist", "teacher", "2", "Smith", E);
       w.outList("school_list", "school", "3", "High", "3");
       w.outList("district_list", "d", "1", "D", E);
       w.outList("year_list", "year", "2008", "2008-2009", E);
     },
     "list\tk\t1\tList 1\t\nbridgelist\tteacher\t2\tSmith\t\n"
     "school_list\tschool\t3\tHigh\t3\ndistrict_list\td\t1\tD\t\n"
     "year_list\tyear\t2008\t2008-2009\t\n",
     ""},
    {"unknown list type is an error",
     [](QelMessageWriter& w) {
       // The rejected values don't appear in the output. Both calls give the same fixed line, and
       // errors, unlike "missing" lines, aren't deduplicated.
       w.outList("filter_list", "k", "1", "x", E);
       w.outList(E, "k", "1", "x", E);
     },
     "", "error\tlist\tList type not set up.\nerror\tlist\tList type not set up.\n"},
    {"missing lines are held, deduplicated and flushed by a warning",
     [](QelMessageWriter& w) {
       // Three calls hold two lines: the second equals the first, and the third shares its key but
       // not its text. The warning then sends both to err and itself to out.
       w.outMissing("dsn", "ODBC DSN missing or blank.");
       w.outMissing("dsn", "ODBC DSN missing or blank.");
       w.outMissing("dsn", "Other text.");
       w.outWarning("connection", "Required parameter missing.");
     },
     "warning\tconnection\tRequired parameter missing.\n",
     "missing\tdsn\tODBC DSN missing or blank.\nmissing\tdsn\tOther text.\n"},
    {"missing lines are flushed ahead of an error",
     [](QelMessageWriter& w) {
       w.outMissing("user", "Username missing or blank.");
       w.outError("App Problem", "x");
     },
     "", "missing\tuser\tUsername missing or blank.\nerror\tApp Problem\tx\n"},
    {"cleared missing lines are never written",
     [](QelMessageWriter& w) {
       w.outMissing("user", "Username missing or blank.");
       w.clearMessages();
       w.outError("k", "m");
     },
     "", "error\tk\tm\n"},
    {"held lines without a later warning stay unwritten",
     [](QelMessageWriter& w) { w.outMissing("user", "u"); }, "", ""},
    {"TAB, CR and LF inside fields become blanks",
     [](QelMessageWriter& w) {
       // CR LF gives two blanks, and the embedded "error" stays inside one line. The "missing"
       // line is held after the first warning and the error, so the second warning releases it.
       w.outWarning("k\tx", "line1\r\nline2");
       w.outError("e", "a\nerror\tforged\tline");
       w.outMissing("m\n", "x");
       w.outWarning("w", "m");
     },
     "warning\tk x\tline1  line2\nwarning\tw\tm\n",
     "error\te\ta error forged line\nmissing\tm \tx\n"},
};

TEST_F(MessageWriterTest, WritesEachLineFormat) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    QBuffer out;
    QBuffer err;
    out.open(QIODevice::WriteOnly);
    err.open(QIODevice::WriteOnly);
    // A new writer for each case keeps held lines from leaking. The case that only calls
    // outMissing leaves one in pending_, and a shared writer would print it at the next case's
    // first warning.
    QelMessageWriter writer(&out, &err);
    c.call(writer);
    EXPECT_EQ(out.data().toStdString(), c.out);
    EXPECT_EQ(err.data().toStdString(), c.err);
  }
}

TEST_F(MessageWriterTest, EachLineReachesTheDeviceAtOnce) {
  writer_.outProgress("start_progress", 5);
  // Read while writer_ is still alive, so the text must have arrived through the flush in
  // WriteRaw, not the one in the destructor.
  EXPECT_EQ(Out(), "start_progress\t5\n");
  writer_.outError("k", "m");
  EXPECT_EQ(Err(), "error\tk\tm\n");
}

TEST_F(MessageWriterTest, WritesUtf8) {
  // U+00E9 becomes the bytes C3 A9 and U+00E8 becomes C3 A8. The writer sets no encoding, so this
  // rests on QTextStream's default.
  writer_.outWarning(QStringLiteral("k"), QStringLiteral("\u00e9l\u00e8ve"));
  EXPECT_EQ(Out(), "warning\tk\t\xc3\xa9l\xc3\xa8ve\n");
}

TEST(MessageWriterInstance, IsOneObject) {
  // Compares pointers only and writes no line, so the real standard output gets nothing from this
  // test's writer.
  EXPECT_EQ(QelMessageWriter::Instance(), QelMessageWriter::Instance());
}

}  // namespace
