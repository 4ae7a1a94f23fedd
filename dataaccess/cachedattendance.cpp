// The export of changed cached attendance into the open update file: one
// table entry per header name under which the fill stored rows, holding the
// rows whose code changed since they were last exported; each written row
// is then marked exported, inside the marks' transaction that the writer
// commits only with the record of the complete update file. A row whose
// mark did not take place stays pending and is written again by the next
// attendance run. Only the rows of students the hook accepts are written;
// the others stay pending until it does, and their students are recorded
// as held (with the marks), so the rows are checked against the source
// before they go out.

#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>

#include "attendance/attendancecache.h"
#include "dataaccess/dataaccessbase.h"
#include "foundation/xexception.h"
#include "foundation/xtextfile.h"
#include "libraries/sqlitewrapper/cpp/sqlerror.h"

namespace {

const char* ErrorText(const XException& e) { return e.Secondary() != nullptr ? e.Secondary() : ""; }

// The most stored date texts an export keeps parsed.
constexpr size_t kMaxDates = 4096;

XString Decimal(int32_t value) {
  XString text;
  text.Format(16, "%d", value);
  return text;
}

// What differs between the daily and the period export.
struct CacheExport {
  AttendanceTable table;
  const char* method;
  const char* missingJob;
  const char* startLine;
  const char* title;
  const char* dataFileName;
  int failureLevel;
  const char* failureLine;
  bool period;  // the default name, the summary
};

const CacheExport kDailyExport = {AttendanceTable::kDaily,
                                  "CreateStudentDailyAttendanceFromDB",
                                  "Daily Attendance Table does not exist, skipping",
                                  "Exporting Daily Attendance from DB",
                                  "Cached Daily Attendance",
                                  "StudentDailyAtt.yef",
                                  8,
                                  "CreateStudentDailyAttendanceFromDB Error: ",
                                  false};

const CacheExport kPeriodExport = {AttendanceTable::kPeriod,
                                   "CreateStudentPeriodAttendanceFromDB",
                                   "Period Attendance Table does not exist, skipping",
                                   "Exporting Period Attendance from DB",
                                   "Cached Period Attendance",
                                   "StudentPeriodAtt.yef",
                                   4,
                                   "CreateStudentPeriodAttendanceFromDB Warning: ",
                                   true};

// The writer's state the export works on, handed over by the member that
// runs it.
struct ExportState {
  XVector& headerNames;
  XTextFile* updateFile;
  const XString& dateFormat;
  XDate& updateDate;
  XDateTime& updateDateTime;
};

void RunCacheExport(DataAccessBase& access, const CacheExport& kind, ExportState state,
                    bool filter) {
  sqlite::Database& database = access.AttendanceDatabase();
  if (!access.SQLiteTableExists(database, AttendanceTableName(kind.table))) {
    access.PutJobText(kind.missingJob);
    return;
  }
  if (state.updateFile == nullptr) ThrowError(0, "No update file is open.");
  access.Log(7, "", kind.startLine);
  access.BeginExportMarks();

  if (kind.period && state.headerNames.Count() == 0) {
    const XString name("AttPerRef");
    if (state.headerNames.BinarySearch(&name) == nullptr) {
      XString* copy = new XString(name);
      try {
        state.headerNames.AddSorted(copy);
      } catch (...) {
        delete copy;
        throw;
      }
    }
    access.Log(8, "",
               "CreateStudentPeriodAttendanceFromDB: Either no data returned or No Period "
               "Timeframe header set, assuming AttPerRef");
  }

  const char* const kFields[] = {"AttStdRef",       "AttDate",      "",       "AttAttCodeRef",
                                 "AttAttReasonRef", "AttExcused",   "AttAbs", "AttTardy",
                                 "AttTruant",       "AttDiscipline"};
  AttendanceStatement lastMark;  // its text is built only for the failure line
  // Asked in the marks' transaction, which keeps the table as it is.
  bool ownKey = false;
  // Asked once for the export: the marks, in the one transaction, add no row.
  AttendanceEmptyHeaderRows emptyHeaderRows = AttendanceEmptyHeaderRows::kUnknown;
  for (int32_t n = 0; n < state.headerNames.Count(); ++n) {
    const XString header(*static_cast<const XString*>(state.headerNames.At(n)));
    access.StartTable(kind.title, kind.dataFileName);
    DeleteColumns(&access.CurrentColumns());
    access.ClearQuery();
    for (const char* field : kFields) {
      access.CurrentHeader()->AddField(*field != 0 ? XString(field) : header);
    }
    access.CurrentHeader()->WriteHeader(*state.updateFile);

    bool marking = true;
    int32_t rows = 0;
    std::unique_ptr<AttendancePendingRows> pending;
    try {
      if (n == 0) ownKey = AttendanceCache(database).HasOwnKey(kind.table);
      pending.reset(new AttendancePendingRows(database, kind.table, header, ownKey));
      access.Log(9, "", "Attendance Query: " + pending->Statement());
      AttendanceCacheRow row;
      // The marks that can only change their own row run together.
      AttendanceRowMarks marks(database, *pending);
      // A year has a few hundred days: each stored date is parsed once, as
      // it is written and as the mark compares it.
      std::unordered_map<std::string, std::pair<XString, XString>> dates;
      std::set<std::string> held;  // the students whose rows are left pending
      while (pending->Next(&row)) {
        ++rows;
        auto found = dates.find(row.attdate.Text());
        if (found == dates.end()) {
          // Bounded, whatever the cache holds.
          if (dates.size() >= kMaxDates) dates.clear();
          int32_t day = XDate::kNull;
          const XDate date(XDate::Parse(row.attdate, "YYYY-MM-DD", &day) ? day : XDate::kNull);
          found =
              dates
                  .emplace(row.attdate.Text(),
                           std::make_pair(date.IsNull() ? XString() : date.Format(state.dateFormat),
                                          date.IsNull() ? XString() : date.ToISO()))
                  .first;
        }
        const XString& shownDate = found->second.first;
        const XString& isoDate = found->second.second;
        if (filter && !access.AcceptCachedStudent(row.stdkey)) {
          held.insert(row.stdkey.Text());
          continue;
        }

        const XString* const values[] = {&row.stdkey, &shownDate,     &row.key,    &row.newcode,
                                         &row.reason, &row.excused,   &row.absent, &row.tardy,
                                         &row.truant, &row.discipline};
        for (const XString* value : values) state.updateFile->WriteField(*value);
        state.updateFile->WriteLineEnd();

        // The mark compares the date as it was read, so a stored date that
        // does not parse finds no row and the rest of the name is left
        // pending rather than marked under a wrong key.
        if (!marking) continue;
        row.storedAsRead = row.storedAsRead && row.attdate == isoDate;
        row.attdate = isoDate;
        AttendanceCache cache(database, ownKey);
        marking =
            cache.MarkExported(kind.table, row, header, &lastMark, &emptyHeaderRows, &marks) > 0;
      }
      // Marks kept from before a failed one still belong to written rows.
      marking = marks.Run() && marking;
      AttendanceCache cache(database);
      for (const std::string& student : held) cache.RecordHeldStudent(student.c_str());
      access.Log(8, "", "Students: Total:" + Decimal(access.StudentsTotal()));
      access.Log(8, "", "Students: Total After Filter:" + Decimal(access.StudentsAfterFilter()));
      access.Log(8, "", "Attendance Query: Wrote" + Decimal(rows) + " records.");
      pending->Finalize();
    } catch (const XException& e) {
      // A row the file lacks must never count as exported: the failure ends
      // the export, and the caller rolls every mark of the run back.
      pending.reset();
      access.Log(kind.failureLevel, "", kind.failureLine + XString(ErrorText(e)));
      access.Log(9, "", "Update Query: " + lastMark.Text());
      if (dynamic_cast<const sqlite::SqlError*>(&e) != nullptr) access.ThrowCacheFailure(e);
      throw;
    }

    if (kind.period && !marking) {
      access.Log(7, "", "CreateStudentPeriodAttendanceFromDB At least 1 update failed.");
    }
    state.updateFile->Write("*\r\n\r\n", 5);
    state.updateDateTime = XDateTime::Now();
    state.updateDate = state.updateDateTime.Date();
    access.FinishTable();
  }
}

}  // namespace

void DataAccessBase::CreateStudentDailyAttendanceFromDB(bool filter) {
  RunCacheExport(*this, kDailyExport,
                 {m_dailyHeaderNames, updateFile_, dateFormat_, updateDate_, updateDateTime_},
                 filter);
}

void DataAccessBase::CreateStudentPeriodAttendanceFromDB(bool filter) {
  RunCacheExport(*this, kPeriodExport,
                 {m_periodHeaderNames, updateFile_, dateFormat_, updateDate_, updateDateTime_},
                 filter);
}
