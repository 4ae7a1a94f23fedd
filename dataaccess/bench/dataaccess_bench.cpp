// Writes a 500,000-row, 10-column table from a SQLite ODBC data source
// through the data-access layer and the table writer into a data file, and
// in the same run lets the sqlite3 shell export the same query as
// TAB-separated text. Prints both times, their ratio and the peak memory.
// Not a test: run it by hand (see README.md).
#include <benchmark/benchmark.h>

#include <QString>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "dataaccess/odbcdataaccess.h"
#include "platform/pusage.h"
#include "platform/tests/odbctestsupport.h"

namespace {

constexpr int kRows = 500000;

const char kSchema[] =
    "CREATE TABLE Students (id INTEGER, code TEXT, last TEXT, first TEXT, born DATE,"
    " entered DATETIME, grade INTEGER, active BOOLEAN, amount REAL, note TEXT);"
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 500000)"
    " INSERT INTO Students SELECT i, printf('S%07d', i), 'Last' || (i % 997),"
    " 'First' || (i % 331), date('2000-01-01', '+' || (i % 3650) || ' days'),"
    " datetime('2013-01-01 08:00:00', '+' || (i % 100000) || ' minutes'), i % 13, i % 2,"
    " (i % 10000) / 100.0, 'Note for student ' || i FROM n;";

struct Run {
  OdbcTestSource* source = nullptr;
  std::string database;
  std::string sql;
  double layerSeconds = 0;
  double fetchSeconds = 0;
  double shellSeconds = 0;
  int32_t lines = 0;
  uintmax_t layerBytes = 0;
  uintmax_t shellBytes = 0;
};

Run gRun;

class BenchTask : public ODBCDataAccess {
 public:
  BenchTask() : ODBCDataAccess(OptReserved) { dbType_ = kDBTypeAccess; }

  // The engine's way of describing one export.
  void Describe() {
    ClearQuery();
    DataAccessTable* table = AddTable("", "Students", "s", true);
    const ValueGetter text = static_cast<ValueGetter>(&DataAccessBase::GetText);
    AddExportField("id", text, "StudentId", kColumnNothing, table, true);
    AddExportField("code", text, "Code", kColumnNothing, table, true);
    AddExportField("last", text, "LastName", kColumnNothing, table, true);
    AddExportField("first", text, "FirstName", kColumnNothing, table, true);
    AddExportField("born", static_cast<ValueGetter>(&DataAccessBase::GetDateText), "BirthDate",
                   kColumnNothing, table, true);
    AddExportField("entered", static_cast<ValueGetter>(&DataAccessBase::GetDateTimeText), "Entered",
                   kColumnNothing, table, true);
    AddExportField("grade", text, "Grade", kColumnNothing, table, true);
    AddExportField("active", static_cast<ValueGetter>(&DataAccessBase::GetYesNo), "Active",
                   kColumnNothing, table, true);
    AddExportField("amount", text, "Balance", kColumnNothing, table, true);
    AddExportField("note", text, "Note", kColumnNothing, table, true);
  }
};

double Since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void ThroughTheLayer(benchmark::State& state) {
  for (auto _ : state) {
    BenchTask task;
    task.SetYDEFolder(QString::fromStdString(gRun.source->PathOf("out")));
    task.OpenConnection("Bench", "", "");
    task.StartTable("Students", "Students.yef");
    task.Describe();
    const auto start = std::chrono::steady_clock::now();
    gRun.lines = task.WriteTable("");
    gRun.layerSeconds = Since(start);
    task.CloseQuery();
  }
  gRun.layerBytes = std::filesystem::file_size(gRun.source->PathOf("out/Students.yef"));
  state.counters["rows"] = gRun.lines;
}

// The query alone: every row fetched into the record set, nothing written.
void FetchOnly(benchmark::State& state) {
  for (auto _ : state) {
    BenchTask task;
    task.OpenConnection("Bench", "", "");
    task.StartTable("Students", "");
    task.Describe();
    const auto start = std::chrono::steady_clock::now();
    if (task.RunBuiltQuery() != 0) state.SkipWithError("the query did not run");
    gRun.fetchSeconds = Since(start);
    task.CloseQuery();
  }
}

void ThroughTheShell(benchmark::State& state) {
  const std::string queryFile = gRun.source->PathOf("query.sql");
  const std::string output = gRun.source->PathOf("shell.txt");
  std::ofstream(queryFile) << gRun.sql << ";\n";
  // The separator argument holds a real TAB; /bin/sh has no $'\t'.
  const std::string command = "sqlite3 -batch -noheader -separator '\t' '" + gRun.database +
                              "' < '" + queryFile + "' > '" + output + "'";
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0) state.SkipWithError("the sqlite3 shell failed");
    gRun.shellSeconds = Since(start);
  }
  gRun.shellBytes = std::filesystem::file_size(output);
}

// The shell first: a child forked from a process that already holds the
// layer's rows would report their pages as its own peak.
BENCHMARK(ThroughTheShell)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(FetchOnly)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ThroughTheLayer)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  OdbcTestSource source;
  gRun.source = &source;
  std::printf("Creating %d rows of 10 columns...\n", kRows);
  gRun.database = source.CreateDatabase("bench.db", kSchema);
  source.AddDataSource("Bench", gRun.database);
  std::filesystem::create_directories(source.PathOf("out"));
  {
    // The shell runs the very text the layer's query builder makes.
    BenchTask task;
    task.StartTable("Students", "");
    task.Describe();
    gRun.sql = task.BuildQuery().Text();
  }
  const int64_t peakBeforeKb = PPeakResidentKb();

  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  std::printf("\nquery: %s\n", gRun.sql.c_str());
  std::printf("layer and table writer: %.3f s (%d lines, %ju bytes)\n", gRun.layerSeconds,
              gRun.lines, gRun.layerBytes);
  std::printf("  of which the query alone (fetching every row): %.3f s\n", gRun.fetchSeconds);
  std::printf("sqlite3 shell, TAB-separated: %.3f s (%ju bytes)\n", gRun.shellSeconds,
              gRun.shellBytes);
  if (gRun.shellSeconds > 0) {
    std::printf("ratio layer / shell: %.2f\n", gRun.layerSeconds / gRun.shellSeconds);
  }
  std::printf(
      "peak memory (resident): this process %lld KB (%lld KB before the runs),"
      " sqlite3 shell %lld KB\n",
      static_cast<long long>(PPeakResidentKb()), static_cast<long long>(peakBeforeKb),
      static_cast<long long>(PChildrenPeakResidentKb()));
  return 0;
}
