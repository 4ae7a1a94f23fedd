// Filling the attendance cache from the source: the query the engine
// described is read in seven-day windows, and every row is stored in
// PERIOD_ATT under the header name its key column came with. The writer
// knows the source only by the header names of the output columns.

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "attendance/attendancecache.h"
#include "foundation/xexception.h"
#include "libraries/sqlitewrapper/cpp/transaction.h"
#include "writer/attendancewindow.h"
#include "writer/schoolconfig.h"
#include "writer/ydewriter.h"

namespace {

constexpr int32_t kWindowDays = 6;

// The most date texts a window keeps read.
constexpr size_t kMaxDates = 64;

const char* ErrorText(const XException& e) { return e.Secondary() != nullptr ? e.Secondary() : ""; }

XString Decimal(int64_t value) {
  XString text;
  text.Format(24, "%lld", static_cast<long long>(value));
  return text;
}

int32_t Earlier(int32_t a, int32_t b) { return a < b ? a : b; }

// The values of one source row, gathered from its columns.
struct FillRow {
  XString studentKey;
  XString isoDate;   // the date as stored: "YYYY-MM-DD", "" without a date
  XString dateText;  // as the source gave it, for the warning of a skipped row
  XString key;
  XString code;
  XString reason;
  XString excused;
  XString absent;
  XString tardy;
  XString truant;
  XString discipline;
  XString header;
  XString rangeStart;
  XString rangeEnd;
  // The date getter set the row aside: its date is no day of a school year.
  bool dateAside = false;

  // Back to "" for the next row; the strings keep their buffers, so a row
  // costs no allocation for them.
  void Clear() {
    XString* const texts[] = {&studentKey, &isoDate, &dateText,   &key,     &code,
                              &reason,     &excused, &absent,     &tardy,   &truant,
                              &discipline, &header,  &rangeStart, &rangeEnd};
    for (XString* text : texts) *text = "";
    dateAside = false;
  }
};

// The highest period number a range may name: a larger one is a mistake in
// the source, and storing every period up to it would flood the cache.
constexpr int64_t kMaxPeriod = 99;

// A range bound as a period number; "" is 0. False for anything but digits
// and for a number above kMaxPeriod.
bool PeriodBound(const XString& text, int64_t* value) {
  if (!text.IsNumeric()) return false;
  *value = 0;
  for (int32_t i = 0; i < text.Length(); ++i) {
    *value = *value * 10 + (text.Text()[i] - '0');
    if (*value > kMaxPeriod) return false;
  }
  return true;
}

// The period numbers a range can name, as stored.
const XString& PeriodText(int64_t period) {
  static const std::vector<XString> texts = [] {
    std::vector<XString> all;
    for (int64_t n = 0; n <= kMaxPeriod; ++n) all.push_back(Decimal(n));
    return all;
  }();
  return texts[static_cast<size_t>(period)];
}

// What a source column gives the row, by its header name in upper case.
enum class FillRole {
  kStudent,
  kDate,
  kPeriodKey,  // AttPerRef, AttSecRef, AttTimeSlot: the period set
  kDailyKey,   // AttTimeFrameRef: the daily set
  kCode,
  kReason,
  kPeriodRangeStart,
  kPeriodRangeEnd,
  kSlotRangeStart,
  kSlotRangeEnd,
  kExcused,
  kAbsent,
  kTardy,
  kTruant,
  kExcusedAbsent,
  kUnexcusedAbsent,
  kExcusedTardy,
  kUnexcusedTardy,
  kDiscipline,
  kUnsupported,
  kUnread,  // not read: a read of keys only needs none of it
};

// Whether the role takes part in the cache key a row is stored under.
bool IsKeyRole(FillRole role) {
  switch (role) {
    case FillRole::kStudent:
    case FillRole::kDate:
    case FillRole::kPeriodKey:
    case FillRole::kDailyKey:
    case FillRole::kPeriodRangeStart:
    case FillRole::kPeriodRangeEnd:
    case FillRole::kSlotRangeStart:
    case FillRole::kSlotRangeEnd:
      return true;
    default:
      return false;
  }
}

FillRole RoleOf(const XString& name) {
  static const struct {
    const char* name;
    FillRole role;
  } kRoles[] = {
      {"ATTSTDREF", FillRole::kStudent},
      {"ATTDATE", FillRole::kDate},
      {"ATTPERREF", FillRole::kPeriodKey},
      {"ATTSECREF", FillRole::kPeriodKey},
      {"ATTTIMESLOT", FillRole::kPeriodKey},
      {"ATTTIMEFRAMEREF", FillRole::kDailyKey},
      {"ATTATTCODEREF", FillRole::kCode},
      {"ATTATTREASONREF", FillRole::kReason},
      {"ATTSTARTPERREF", FillRole::kPeriodRangeStart},
      {"ATTENDPERREF", FillRole::kPeriodRangeEnd},
      {"ATTSTARTTIMESLOT", FillRole::kSlotRangeStart},
      {"ATTENDTIMESLOT", FillRole::kSlotRangeEnd},
      {"ATTEXCUSED", FillRole::kExcused},
      {"ATTABS", FillRole::kAbsent},
      {"ATTTARDY", FillRole::kTardy},
      {"ATTTRUANT", FillRole::kTruant},
      {"ATTEXCABS", FillRole::kExcusedAbsent},
      {"ATTUNEXCABS", FillRole::kUnexcusedAbsent},
      {"ATTEXCTARDY", FillRole::kExcusedTardy},
      {"ATTUNEXCTARDY", FillRole::kUnexcusedTardy},
      {"ATTDISCIPLINE", FillRole::kDiscipline},
  };
  for (const auto& entry : kRoles) {
    if (name == entry.name) return entry.role;
  }
  return FillRole::kUnsupported;
}

// The cache row of a source row under one key, filled into the caller's
// record, which is reused from row to row.
void CacheRowOf(const FillRow& row, const XString& key, AttendanceCacheRow* into) {
  AttendanceCacheRow& cached = *into;
  cached.stdkey = row.studentKey;
  cached.attdate = row.isoDate;
  cached.key = key;
  cached.reason = row.reason;
  cached.excused = row.excused;
  cached.absent = row.absent;
  cached.tardy = row.tardy;
  cached.truant = row.truant;
  cached.discipline = row.discipline;
  cached.header = row.header;
  cached.oldcode = "";
  cached.newcode = row.code;
}

// Adds the name to the sorted set unless it holds it already.
void AddHeaderName(XVector& names, const XString& name) {
  if (names.BinarySearch(&name) != nullptr) return;
  XString* copy = new XString(name);
  try {
    names.AddSorted(copy);
  } catch (...) {
    delete copy;
    throw;
  }
}

// The two lines of a failed store: the statement, then SQLite's text.
void LogUpsertFailure(YDEWriter& writer, const XString& statement, const XException& e) {
  const char* prefix = std::strncmp(statement.Text(), "INSERT", 6) == 0
                           ? "Attendance: Insert Row: "
                           : "Attendance: Update Row: ";
  writer.Log(8, "", prefix + statement);
  writer.Log(8, "", XString(prefix) + ErrorText(e));
}

}  // namespace

bool NextAttendanceWindow(const XDate& firstDay, XDate* cursor, XDate* windowStart,
                          XDate* windowEnd, const XDate& lastDay, const XDate& today) {
  const int32_t first = firstDay.Number();
  // The weeks are walked up to today or the school's last day, whichever
  // comes first.
  int32_t last;
  if (today.IsNull() || lastDay.IsNull()) {
    last = first;
  } else {
    last = Earlier(today.Number(), lastDay.Number());
    if (!firstDay.IsNull() && first > last) last = first;
  }
  const bool lastKnown = last != XDate::kNull;
  // Corrections made after the last day are read up to today, in one more
  // window: few rows change then, and a run long after the year still
  // sends one query for them.
  const int32_t end = lastKnown && !today.IsNull() && today.Number() > last ? today.Number() : last;
  int32_t current = cursor->Number();
  if (cursor->IsNull() || (!firstDay.IsNull() && current < first)) current = first;

  const bool currentKnown = current != XDate::kNull;
  *windowStart = XDate(currentKnown && lastKnown ? Earlier(current, end) : XDate::kNull);
  if (!lastKnown) {
    *windowEnd = XDate(XDate::kNull);
    *cursor = XDate(XDate::kNull);
    return true;
  }
  if (currentKnown && current + kWindowDays < last) {
    current += kWindowDays;
    *windowEnd = XDate(current);
    *cursor = XDate(current);
    return false;
  }
  if (currentKnown && current < last && end > last) {
    *windowEnd = XDate(last);
    *cursor = XDate(last);
    return false;
  }
  // Without a first day the window stays open at its start: stepping from
  // the earliest day number would send tens of thousands of queries.
  *windowEnd = XDate(end);
  *cursor = XDate(end);
  return true;
}

bool NextAttendanceWindow(const XDate& firstDay, XDate* cursor, XDate* windowStart,
                          XDate* windowEnd, const XDate& lastDay) {
  return NextAttendanceWindow(firstDay, cursor, windowStart, windowEnd, lastDay,
                              XDateTime::Now().Date());
}

void YDEWriter::StartAttTable() {
  cacheTableName_ = "PERIOD_ATT";
  Log(7, "", "Start Attendance Table at: " + TimeStampText());
  updateDate_ = SchoolConfig::ReadUpdateDate(ydeFolder_);
  bool existed = false;
  for (int32_t attempt = 0;; ++attempt) {
    if (!SetAttendanceDatabase(AttendanceFolder().Text())) {
      // A global folder gone since the run began fails it as at the start.
      CheckGlobalFolder();
      ThrowCacheOpenFailure(AttendanceDatabaseFile(AttendanceFolder()));
    }
    try {
      AttendanceCache cache(attendanceDb_);
      existed = cache.TableExists("PERIOD_ATT");
      break;
    } catch (const XException& e) {
      // A damaged file is set aside once and the cache built anew; any
      // other failure (busy, locked, unreadable) ends the run.
      if (attempt > 0 || !IsDamagedCache(e)) ThrowCacheFailure(e);
      SetDamagedCacheAside(e);
    }
  }
  ClaimAttendanceCache();
  // Before the cache gives a name: a run after the value is cleared reads
  // the last one there.
  RecordCacheFolder();
  // A file whose marks an earlier run committed comes before anything this
  // run sends.
  FinishPendingUpdates();
  if (!CreateAttendanceTable() && !existed) {
    LogAndThrow(2, "",
                "The attendance cache " + XString(attendanceDbFile_.Text()) +
                    " could not be updated: PERIOD_ATT could not be created.");
  }
  if (!existed) {
    // An empty cache knows no row of the year: reading from the saved
    // update date would leave every earlier row out of it for good.
    updateDate_ = XDate();
    Log(7, "", "Attendance: a new cache is read from the school's first day.");
  }
  const XString shown = updateDate_.IsNull() ? XString() : updateDate_.Format(dateFormat_);
  Log(8, "", "StartAttTable: After: Update Date is: " + shown);
  Log(8, "", "StartAttTable: Before StartTable: Update Date is: " + shown);
  StartTable("Student Period Attendance", "StudentPeriodAtt.yef");
}

bool YDEWriter::CreateAttendanceTable() {
  try {
    AttendanceCache cache(attendanceDb_);
    cache.CreatePeriodTable();
    return true;
  } catch (const XException& e) {
    Log(8, "", XString("Attendance: Create Table Failed: ") + "PERIOD_ATT" + ": " + ErrorText(e));
    return false;
  }
}

int32_t YDEWriter::UpsertAttendanceRow(const char* tableName, const XString& header,
                                       const XString& studentKey, const XDate& date,
                                       const XString& key, const XString& oldCode,
                                       const XString& newCode, const XString& reason,
                                       const XString& excused, const XString& absent,
                                       const XString& tardy, const XString& truant,
                                       const XString& discipline) {
  AttendanceTable table;
  if (!AttendanceTableFromName(tableName, &table)) {
    Log(8, "", XString("Attendance: Update Row: no cache table ") + tableName);
    return -1;
  }
  AttendanceCacheRow row;
  row.stdkey = studentKey;
  row.attdate = date.IsNull() ? XString() : date.ToISO();
  row.key = key;
  row.reason = reason;
  row.excused = excused;
  row.absent = absent;
  row.tardy = tardy;
  row.truant = truant;
  row.discipline = discipline;
  row.header = header;
  row.oldcode = oldCode;
  row.newcode = newCode;
  try {
    return StoreAttendanceRow(table, row);
  } catch (const XException&) {
    return -1;
  }
}

int32_t YDEWriter::StoreAttendanceRow(AttendanceTable table, const AttendanceCacheRow& row,
                                      bool ownKey) {
  XString statement;
  try {
    AttendanceCache cache(attendanceDb_, ownKey);
    return cache.Upsert(table, row, &statement);
  } catch (const XException& e) {
    LogUpsertFailure(*this, statement, e);
    throw;
  }
}

bool YDEWriter::SQLiteTableExists(sqlite::Database& database, const char* tableName) {
  try {
    AttendanceCache cache(database);
    return cache.TableExists(tableName);
  } catch (const XException& e) {
    Log(8, "", XString("SQLite: Create Table Failed: ") + tableName + ": " + ErrorText(e));
    // A read a stop cut short is no answer: the table's rows would go unsent.
    ThrowIfStopped();
    return false;
  }
}

// The source columns of the fill: the role each gives the row, by its
// header name, and the row they fill.
class YDEWriter::AttendanceFillColumns {
 public:
  // keysOnly: only the columns of the cache key are read, for the check.
  explicit AttendanceFillColumns(YDEWriter& writer, bool keysOnly = false)
      : writer_(writer), keysOnly_(keysOnly) {}

  // Names the current columns that have a value getter and gives each its
  // role; once per window, after its query is open.
  void Map();
  // Fills the row from the source's current row by the roles, adding the
  // key headers to their sets and giving the first header warning.
  void Read(FillRow* row);
  // Whether a period or time-slot range column has been read.
  bool Ranged() const { return range_; }
  // The header names of the value columns, as Map found them.
  const std::vector<XString>& Fields() const { return fields_; }

 private:
  // Only the writer's first header warning is given.
  void Warn(const char* head, const XString& name, const char* tail);
  void Untested(const XString& name);
  // An excused or unexcused count sets the excused flag unless it is "".
  void FlagFromCount(const XString& value, const XString& name, bool excusedWhenZero,
                     XString* excused);
  // The ISO text the cache stores for a date text, "" for one that is no
  // date.
  const XString& IsoDate(const XString& value);

  YDEWriter& writer_;
  const bool keysOnly_;
  // Field names of the dispatch are matched in upper case; the sets keep
  // the name in the case the engine gave it.
  std::vector<XString> fields_;
  std::vector<FillRole> roles_;
  // A window holds a few days: each date text is read once.
  std::unordered_map<std::string, XString> dates_;
  bool range_ = false;
};

void YDEWriter::AttendanceFillColumns::Map() {
  // The field names, and what each gives the row, are the same for every
  // row of the window.
  fields_.clear();
  roles_.clear();
  dates_.clear();
  const XVector& columns = writer_.curColumns_;
  for (int32_t i = 0, headerIndex = 0; i < columns.Count(); ++i) {
    if (!static_cast<ExportColumn*>(columns.At(i))->getter) continue;
    fields_.push_back(writer_.curHeader_ != nullptr ? writer_.curHeader_->FieldName(headerIndex)
                                                    : XString());
    ++headerIndex;
    XString name = fields_.back();
    name.Upper();
    const FillRole role = RoleOf(name);
    roles_.push_back(keysOnly_ && !IsKeyRole(role) ? FillRole::kUnread : role);
  }
}

void YDEWriter::AttendanceFillColumns::Warn(const char* head, const XString& name,
                                            const char* tail) {
  if (!writer_.headerWarning_) return;
  writer_.headerWarning_ = false;
  writer_.Log(4, "", head + name + tail);
}

void YDEWriter::AttendanceFillColumns::Untested(const XString& name) {
  Warn("SQLite Attendance: Untested header: ", name, ", please ensure this is tested");
}

void YDEWriter::AttendanceFillColumns::FlagFromCount(const XString& value, const XString& name,
                                                     bool excusedWhenZero, XString* excused) {
  if (value.IsEmpty()) return;
  const bool zero = value == "0";
  *excused = zero == excusedWhenZero ? "Y" : "N";
  Untested(name);
}

const XString& YDEWriter::AttendanceFillColumns::IsoDate(const XString& value) {
  auto found = dates_.find(value.Text());
  if (found == dates_.end()) {
    // Bounded, whatever a source gives.
    if (dates_.size() >= kMaxDates) dates_.clear();
    int32_t number = XDate::kNull;
    const XDate date(XDate::Parse(value, writer_.dateFormat_, &number) ? number : XDate::kNull);
    found = dates_.emplace(value.Text(), date.IsNull() ? XString() : date.ToISO()).first;
  }
  return found->second;
}

void YDEWriter::AttendanceFillColumns::Read(FillRow* into) {
  FillRow& row = *into;
  row.Clear();
  // Only while a row is read may the date getter set one aside.
  struct Reading {
    YDEWriter& writer;
    ~Reading() { writer.rowReader_ = RowReader::kNone; }
  } reading{writer_};
  writer_.rowReader_ = keysOnly_ ? RowReader::kCheck : RowReader::kFill;
  writer_.rowDateAside_ = false;
  const XVector& columns = writer_.curColumns_;
  size_t headerIndex = 0;
  for (int32_t i = 0; i < columns.Count(); ++i) {
    ExportColumn* column = static_cast<ExportColumn*>(columns.At(i));
    if (!column->getter) continue;
    const XString& field = fields_[headerIndex];
    const FillRole role = roles_[headerIndex];
    ++headerIndex;
    if (role == FillRole::kUnread) continue;
    writer_.curColumn_ = column;
    const XString value = (writer_.*(column->getter))();
    writer_.curColumn_ = nullptr;

    switch (role) {
      case FillRole::kStudent:
        row.studentKey = value;
        break;
      case FillRole::kDate:
        row.isoDate = IsoDate(value);
        row.dateText = value;
        break;
      case FillRole::kPeriodKey:
        row.key = value;
        AddHeaderName(writer_.m_periodHeaderNames, field);
        row.header = field;
        break;
      case FillRole::kDailyKey:
        row.key = value;
        AddHeaderName(writer_.m_dailyHeaderNames, field);
        row.header = field;
        break;
      case FillRole::kCode:
        row.code = value;
        break;
      case FillRole::kReason:
        row.reason = value;
        break;
      case FillRole::kPeriodRangeStart:
      case FillRole::kPeriodRangeEnd:
        range_ = true;
        (role == FillRole::kPeriodRangeEnd ? row.rangeEnd : row.rangeStart) = value;
        row.header = "AttPerRef";
        AddHeaderName(writer_.m_periodHeaderNames, row.header);
        break;
      case FillRole::kSlotRangeStart:
      case FillRole::kSlotRangeEnd:
        range_ = true;
        (role == FillRole::kSlotRangeEnd ? row.rangeEnd : row.rangeStart) = value;
        row.header = "AttTimeSlot";
        AddHeaderName(writer_.m_dailyHeaderNames, row.header);
        break;
      case FillRole::kExcused:
        row.excused = value;
        break;
      case FillRole::kAbsent:
        row.absent = value;
        break;
      case FillRole::kTardy:
        row.tardy = value;
        break;
      case FillRole::kTruant:
        row.truant = value;
        break;
      case FillRole::kExcusedAbsent:
      case FillRole::kUnexcusedAbsent:
        row.absent = value;
        FlagFromCount(value, field, role == FillRole::kUnexcusedAbsent, &row.excused);
        break;
      case FillRole::kExcusedTardy:
      case FillRole::kUnexcusedTardy:
        row.tardy = value;
        FlagFromCount(value, field, role == FillRole::kUnexcusedTardy, &row.excused);
        break;
      case FillRole::kDiscipline:
        row.discipline = value;
        Untested(field);
        break;
      case FillRole::kUnsupported:
        Warn("SQLite Attendance: Unsupported header: ", field, ", skipping.");
        break;
      case FillRole::kUnread:
        break;
    }
  }
  row.dateAside = writer_.rowDateAside_;
}

bool YDEWriter::SetRowDateAside(const XString& field, const XString& shownValue,
                                bool beforeCalendar) {
  if (rowReader_ == RowReader::kNone) return false;
  if (beforeCalendar) {
    if (!earlyDateLogged_) {
      earlyDateLogged_ = true;
      Log(4, "",
          "The value \"" + shownValue + "\" of " + field +
              " is a day before 1600, the first year the run's calendar holds: its row is left "
              "out as a row outside the school year.");
    }
  } else {
    // The fill stores no row without its day: it stops on one it would send.
    if (rowReader_ != RowReader::kCheck) return false;
    if (!undatedRowLogged_) {
      undatedRowLogged_ = true;
      Log(4, "",
          "Attendance: the check of the returning students leaves aside the source's rows whose " +
              field + " holds no day, such as \"" + shownValue +
              "\": the cache holds none of them.");
    }
  }
  rowDateAside_ = true;
  return true;
}

// Where the fill's rows go: the cache table the fill started, one cache
// row for each key of a source row. A row the cache did not take fails the
// run, so the update date the run would save never passes it. With keys,
// the rows are not stored: the keys they would be stored under are
// collected, for the check of the returning students' rows.
class YDEWriter::AttendanceRowStore {
 public:
  AttendanceRowStore(YDEWriter& writer, const XDate& lastDay, AttendanceKeySink* keys = nullptr);

  // Stores the row under its key or, ranged, under each period of its
  // range; leaves out a row dated after the last day and, with a warning,
  // one whose range names no periods. Raises (ThrowCacheFailure) when the
  // cache refuses a row.
  void Store(const FillRow& row, bool ranged);

 private:
  void StoreUnder(const FillRow& row, const XString& key);
  // Records the row's student as held when the export leaves the student
  // out: the row waits for the student's return, and is checked then.
  void NoteHeld(const XString& student);

  YDEWriter& writer_;
  AttendanceTable table_ = AttendanceTable::kPeriod;
  const XString lastIso_;      // "" without a last day
  AttendanceKeySink* keys_;    // null for the fill
  AttendanceCacheRow cached_;  // refilled for every row
  // Asked at the first row, inside the transaction, so the fill takes the
  // cache's lock no earlier than it did, and the table cannot change after.
  enum { kKeyUnknown, kOwnKey, kOtherKey } key_ = kKeyUnknown;
  std::unordered_set<std::string> held_;  // recorded by this fill
};

YDEWriter::AttendanceRowStore::AttendanceRowStore(YDEWriter& writer, const XDate& lastDay,
                                                  AttendanceKeySink* keys)
    : writer_(writer), lastIso_(lastDay.IsNull() ? XString() : lastDay.ToISO()), keys_(keys) {
  AttendanceTableFromName(writer_.cacheTableName_, &table_);
}

void YDEWriter::AttendanceRowStore::NoteHeld(const XString& student) {
  if (writer_.IsStudentIncluded(student) || held_.count(student.Text()) > 0) return;
  try {
    // In the fill's transaction: the record stands exactly when the row does.
    AttendanceCache(writer_.attendanceDb_).RecordHeldStudent(student);
  } catch (const XException& e) {
    writer_.ThrowCacheFailure(e);
  }
  held_.insert(student.Text());
}

void YDEWriter::AttendanceRowStore::StoreUnder(const FillRow& row, const XString& key) {
  if (keys_ != nullptr) {
    keys_->Add(key, row.header);
    return;
  }
  try {
    if (key_ == kKeyUnknown) {
      key_ = AttendanceCache(writer_.attendanceDb_).HasOwnKey(table_) ? kOwnKey : kOtherKey;
    }
    CacheRowOf(row, key, &cached_);
    writer_.StoreAttendanceRow(table_, cached_, key_ == kOwnKey);
  } catch (const XException& e) {
    writer_.ThrowCacheFailure(e);
  }
}

void YDEWriter::AttendanceRowStore::Store(const FillRow& row, bool ranged) {
  if (row.dateAside) return;
  // The tail window after the last day may hold the next year's first
  // entries; they are no attendance of this year.
  if (!lastIso_.IsEmpty() && !row.isoDate.IsEmpty() &&
      std::strcmp(row.isoDate.Text(), lastIso_.Text()) > 0) {
    return;
  }
  if (!ranged) {
    if (keys_ == nullptr) NoteHeld(row.studentKey);
    StoreUnder(row, row.key);
    return;
  }
  // A missing end means the one period of the start.
  const XString& endText = row.rangeEnd.IsEmpty() ? row.rangeStart : row.rangeEnd;
  int64_t first = 0;
  int64_t end = 0;
  if (!PeriodBound(row.rangeStart, &first) || !PeriodBound(endText, &end)) {
    // The fill has said so already.
    if (keys_ != nullptr) return;
    // Failing here would fail every later run on the same row.
    writer_.Log(4, "",
                "SQLite Attendance: Skipped the row of student " + row.studentKey + " on " +
                    row.dateText + ": unusable periods \"" + row.rangeStart + "\" to \"" +
                    row.rangeEnd + "\" under " + row.header + ".");
    return;
  }
  if (keys_ == nullptr && first <= end) NoteHeld(row.studentKey);
  for (int64_t period = first; period <= end; ++period) StoreUnder(row, PeriodText(period));
}

void YDEWriter::WriteAttendanceTable(const XDate& firstDay, const XDate& lastDay,
                                     RowFilter rowFilter) {
  const XString method("WriteAttendanceTable");
  XDate cursor = updateDate_;
  XDate windowStart;
  XDate windowEnd;
  const XString title = curTitle_;
  XString jobTitle = title;
  attendanceFilterCount_ = 0;
  auto shown = [this](const XDate& day) {
    return day.IsNull() ? XString() : day.Format(dateFormat_);
  };
  AttendanceFillColumns columns(*this);
  AttendanceRowStore store(*this, lastDay);
  fillFields_.clear();

  // The whole fill is one transaction.
  std::optional<sqlite::Transaction> fill;
  try {
    fill.emplace(attendanceDb_);
  } catch (const XException& e) {
    ThrowCacheFailure(e);
  }
  Log(8, method, "Update Date is: " + shown(cursor));
  Log(8, method, "startUpdateDate is: " + shown(windowStart));
  Log(8, method, "endUpdateDate is: " + shown(windowEnd));
  Log(8, method, "School Start Date is: " + shown(firstDay));
  Log(8, method, "School End Date is: " + shown(lastDay));

  try {
    FillRow row;
    bool last = false;
    while (!last) {
      last = NextAttendanceWindow(firstDay, &cursor, &windowStart, &windowEnd, lastDay);
      Log(8, method, "Update Date is: " + shown(cursor));
      Log(8, method, "startUpdateDate is: " + shown(windowStart));
      Log(8, method, "endUpdateDate is: " + shown(windowEnd));
      Log(8, method, "m_schoolStartDate is: " + shown(firstDay));
      Log(8, method, "m_schoolEndDate is: " + shown(lastDay));
      if (!cursor.IsNull()) {
        jobTitle = title + " (" + shown(windowStart) + " to " + shown(windowEnd) + ")";
      }
      PutJobText("Reading " + jobTitle + "...");
      FilterAttendance(windowStart, windowEnd);
      Log(9, "", "Write Attendance Table: Done Filtering Attendance");
      OpenTable(true);
      Log(9, "", "Write Attendance Table: Table Opened");
      columns.Map();
      fillFields_ = columns.Fields();
      for (bool more = GetFirstRecord(); more; more = GetNextRecord()) {
        if (rowFilter && !(this->*rowFilter)()) continue;
        columns.Read(&row);
        store.Store(row, columns.Ranged());
      }
    }
  } catch (...) {
    curColumn_ = nullptr;
    Log(7, "", "Write Attendance Table: Failed with Error.  Cleaning up.");
    // The rows stored so far are kept; the failure that ended the fill is
    // the one the run reports, not a failing commit behind it (which has
    // rolled back).
    try {
      fill->Commit();
    } catch (const XException& e) {
      Log(8, "", XString("Write Attendance Table: commit failed: ") + ErrorText(e));
    }
    ResetFilterFields();
    throw;
  }
  ResetFilterFields();
  try {
    fill->Commit();
  } catch (const XException& e) {
    ThrowCacheFailure(e);
  }
}

bool YDEWriter::IsStudentIncluded(const XString&) { return true; }

void YDEWriter::ReadAttendanceKeys(AttendanceKeySink& sink) {
  // Rows that cannot be read are no proof that a row is gone.
  if (!OpenTable(true)) {
    LogAndThrow(2, "",
                "Could not read " + curTitle_ +
                    " after a lost connection; its rows wait for the next run.");
  }
  AttendanceFillColumns columns(*this, true);
  columns.Map();
  if (columns.Fields() != fillFields_) {
    LogAndThrow(2, "",
                "Attendance: the source gave the check of the returning students other "
                "columns than the fill; their rows wait for the next run.");
  }
  // Every row is read, of any change stamp: a row kept for nothing is sent
  // as before, one dropped for a bound is lost.
  AttendanceRowStore keys(*this, XDate(), &sink);
  FillRow row;
  for (bool more = GetFirstRecord(); more; more = GetNextRecord()) {
    columns.Read(&row);
    // A row without a day the cache can hold is none of its rows.
    if (row.dateAside) continue;
    // By the key the fill stored, so a number is matched however the
    // source pads or spells it.
    if (sink.Wants(row.studentKey, row.isoDate)) keys.Store(row, columns.Ranged());
  }
}
