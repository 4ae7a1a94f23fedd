// The check of returning students' waiting rows: a row stored while its
// student was away waits in the cache, and before it goes out the source
// is asked whether it still holds it. The weeks of the waiting rows are
// read with their bounds in SQL, which a database may compare otherwise
// than the fill reads a date; so a row missing from its week is only
// doubted, and dropped only when a read without bounds lacks it too.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "attendance/attendancecache.h"
#include "foundation/xexception.h"
#include "writer/ydewriter.h"

namespace {

XString Decimal(int64_t value) {
  XString text;
  text.Format(24, "%lld", static_cast<long long>(value));
  return text;
}

// The returning students of a check by their key as the fill stores it,
// each with its place among them.
using StudentPlaces = std::unordered_map<std::string, uint32_t>;

StudentPlaces PlacesOf(const std::vector<XString>& students) {
  StudentPlaces places;
  for (const XString& student : students) {
    places.emplace(student.Text(), static_cast<uint32_t>(places.size()));
  }
  return places;
}

// The days a read of the check spans: a week, as a window of the fill.
constexpr int32_t kCheckDays = 7;

// The day of a stored date, null for "" and for any text the fill never
// stores (a date in another form, from a table made elsewhere).
int32_t StoredDay(const char* iso) {
  int32_t number = XDate::kNull;
  if (iso == nullptr || *iso == 0 || !XDate::Parse(iso, "YYYY-MM-DD", &number)) {
    return XDate::kNull;
  }
  return std::strcmp(XDate(number).ToISO().Text(), iso) == 0 ? number : XDate::kNull;
}

// A count and its noun in the right number: "1 row", "2 rows".
XString Counted(int64_t count, const char* one, const char* many) {
  return Decimal(count) + " " + (count == 1 ? one : many);
}

// The pending rows of the check's table: how many wait for each returning
// student, by place, and the other students who have some.
struct PendingRows {
  std::vector<int32_t> waitingOf;
  std::unordered_set<std::string> others;
};

// Reads the pending rows before the drops: the table must not change while
// it is walked.
PendingRows CountPendingRows(AttendanceCache& cache, AttendanceTable table,
                             const StudentPlaces& students) {
  PendingRows pending;
  pending.waitingOf.assign(students.size(), 0);
  cache.WalkPendingRows(table, [&](const AttendanceCacheRow& row) {
    const auto student = students.find(row.stdkey.Text());
    if (student == students.end()) {
      pending.others.insert(row.stdkey.Text());
    } else {
      ++pending.waitingOf[student->second];
    }
  });
  return pending;
}

// Drops the waiting rows of the student that the check kept, each with its
// line, in the cache's key order, as the lines of a student's rows read;
// gives how many.
int32_t DropKeptRowsOf(YDEWriter& writer, AttendanceCache& cache, AttendanceTable table,
                       const XString& student) {
  int32_t dropped = 0;
  cache.WalkKeptRows(student, [&](const AttendanceCacheRow& row) {
    const int changed = cache.DropPendingRows(table, row);
    if (changed == 0) return;  // a row of the same key, dropped with the one before
    dropped += changed;
    writer.Log(8, "",
               "Attendance: dropped the waiting row of student " + student + " on " + row.attdate +
                   ", " + row.header + " " + row.key + ", code " + row.newcode +
                   ": the source no longer holds it.");
  });
  return dropped;
}

// What the check did with the rows that waited for whom: only what
// happened, in the right number.
XString DropLine(int64_t waiting, int64_t dropped, const XString& whom) {
  if (waiting == 0) return "Attendance: no row waited for " + whom + ".";
  const XString rows = waiting == 1 ? XString("the row") : "the " + Decimal(waiting) + " rows";
  if (dropped == 0) {
    return "Attendance: the source still holds " + rows + " that waited for " + whom + ".";
  }
  if (waiting == 1) {
    return "Attendance: the source no longer holds the row that waited for " + whom +
           ": dropped, not sent.";
  }
  return "Attendance: of " + rows + " that waited for " + whom + ", the source no longer holds " +
         Decimal(dropped) + ": dropped, not sent.";
}

}  // namespace

// The cache keys the source's rows of one week map to, for the returning
// students only, in twelve bytes each: the student's place, the day within
// the week, and the key and the header by their place in the week's own
// lists of those texts. It holds no more than a week of the school's rows
// however many students are back and however long the history.
class YDEWriter::WindowKeys : public AttendanceKeySink {
 public:
  explicit WindowKeys(const StudentPlaces& students) : students_(students) {}

  // Starts the week of the kCheckDays days from first on.
  void Start(int32_t first);
  // Whether the week started holds the day.
  bool Covers(int32_t day) const;
  // Takes the rows of a returning student of the week's days. A row the
  // source gives for another day is left out: the waiting row of its day,
  // if not found in its own week, is doubted and looked for without bounds.
  bool Wants(const XString& student, const XString& isoDate) override;
  void Add(const XString& key, const XString& header) override;
  // Once the week is read: sorts its keys for Holds.
  void Seal();
  // Whether a source row of the week maps to the key of the student's
  // waiting row of that day.
  bool Holds(uint32_t student, int32_t day, const XString& key, const XString& header) const;

 private:
  struct Key {
    uint32_t student;
    uint32_t key;
    uint16_t header;
    uint16_t day;
    bool operator<(const Key& other) const {
      if (student != other.student) return student < other.student;
      if (day != other.day) return day < other.day;
      if (key != other.key) return key < other.key;
      return header < other.header;
    }
    bool operator==(const Key& other) const {
      return student == other.student && day == other.day && key == other.key &&
             header == other.header;
    }
  };
  using Places = std::unordered_map<std::string, uint32_t>;
  static uint32_t PlaceOf(Places& places, const char* text);

  const StudentPlaces& students_;
  bool started_ = false;
  int32_t first_ = XDate::kNull;
  std::vector<XString> days_;  // the week's days as stored, in order
  Places keys_;
  Places headers_;
  std::vector<Key> found_;
  Key current_ = {};  // the student and day of the row Wants took
};

void YDEWriter::WindowKeys::Start(int32_t first) {
  started_ = true;
  first_ = first;
  days_.clear();
  for (int32_t day = first; day < first + kCheckDays; ++day) days_.push_back(XDate(day).ToISO());
  keys_.clear();
  headers_.clear();
  found_.clear();
}

bool YDEWriter::WindowKeys::Covers(int32_t day) const {
  return started_ && day >= first_ && day < first_ + kCheckDays;
}

bool YDEWriter::WindowKeys::Wants(const XString& student, const XString& isoDate) {
  const auto place = students_.find(student.Text());
  if (place == students_.end()) return false;
  for (size_t i = 0; i < days_.size(); ++i) {
    if (isoDate == days_[i]) {
      current_.student = place->second;
      current_.day = static_cast<uint16_t>(i);
      return true;
    }
  }
  return false;
}

uint32_t YDEWriter::WindowKeys::PlaceOf(Places& places, const char* text) {
  const auto found = places.find(text);
  if (found != places.end()) return found->second;
  return places.emplace(text, static_cast<uint32_t>(places.size())).first->second;
}

void YDEWriter::WindowKeys::Add(const XString& key, const XString& header) {
  Key found = current_;
  found.key = PlaceOf(keys_, key);
  found.header = static_cast<uint16_t>(PlaceOf(headers_, header));
  found_.push_back(found);
}

void YDEWriter::WindowKeys::Seal() {
  std::sort(found_.begin(), found_.end());
  found_.erase(std::unique(found_.begin(), found_.end()), found_.end());
}

bool YDEWriter::WindowKeys::Holds(uint32_t student, int32_t day, const XString& key,
                                  const XString& header) const {
  const auto keyPlace = keys_.find(key.Text());
  const auto headerPlace = headers_.find(header.Text());
  if (keyPlace == keys_.end() || headerPlace == headers_.end()) return false;
  Key wanted;
  wanted.student = student;
  wanted.key = keyPlace->second;
  wanted.header = static_cast<uint16_t>(headerPlace->second);
  wanted.day = static_cast<uint16_t>(day - first_);
  return std::binary_search(found_.begin(), found_.end(), wanted);
}

// The keys a read without bounds maps the rows of the students with doubted
// rows to, each taken out of the kept rows at once: what is left there, the
// source no longer holds. Only the doubted rows take room.
class YDEWriter::DoubtedKeys : public AttendanceKeySink {
 public:
  DoubtedKeys(YDEWriter& writer, const StudentPlaces& students, const std::vector<bool>& doubted,
              int64_t rows)
      : writer_(writer), students_(students), doubted_(doubted), left_(rows) {}

  bool Wants(const XString& student, const XString& isoDate) override;
  void Add(const XString& key, const XString& header) override;

 private:
  YDEWriter& writer_;
  const StudentPlaces& students_;
  const std::vector<bool>& doubted_;  // by the student's place
  int64_t left_;                      // the doubted rows not found yet
  AttendanceCacheRow row_;            // the student and date of the row Wants took
};

bool YDEWriter::DoubtedKeys::Wants(const XString& student, const XString& isoDate) {
  if (left_ == 0) return false;
  const auto place = students_.find(student.Text());
  if (place == students_.end() || !doubted_[place->second]) return false;
  row_.stdkey = student;
  row_.attdate = isoDate;
  return true;
}

void YDEWriter::DoubtedKeys::Add(const XString& key, const XString& header) {
  row_.key = key;
  row_.header = header;
  try {
    left_ -= AttendanceCache(writer_.attendanceDb_).ForgetKeptRow(row_);
  } catch (const XException& e) {
    writer_.ThrowCacheFailure(e);
  }
}

std::vector<XString> YDEWriter::ReturningStudents() {
  std::vector<XString> waiting;
  if (!attendanceDb_.IsOpen()) return waiting;
  AttendanceTable table = AttendanceTable::kPeriod;
  AttendanceTableFromName(cacheTableName_, &table);
  std::vector<XString> without;
  try {
    AttendanceCache cache(attendanceDb_);
    std::vector<XString> back;
    for (const XString& student : cache.HeldStudents()) {
      if (IsStudentIncluded(student)) back.push_back(student);
    }
    // Students away for good stay held: most runs find none back and walk
    // no row.
    if (back.empty()) return waiting;
    std::unordered_set<std::string> pending;
    cache.WalkPendingRows(
        table, [&pending](const AttendanceCacheRow& row) { pending.insert(row.stdkey.Text()); });
    for (const XString& student : back) {
      (pending.count(student.Text()) > 0 ? waiting : without).push_back(student);
    }
  } catch (const XException& e) {
    ThrowCacheFailure(e);
  }
  // With rows waiting, the check forgets these after its read of the
  // source; without, nothing is read and the marks may begin here. A record
  // forgotten must come back if the update file does not stand: it goes
  // with the marks.
  if (waiting.empty() && !without.empty()) {
    BeginExportMarks();
    try {
      AttendanceCache cache(attendanceDb_);
      for (const XString& student : without) cache.ForgetHeldStudent(student);
    } catch (const XException& e) {
      ThrowCacheFailure(e);
    }
  }
  return waiting;
}

int32_t YDEWriter::ConfirmHeldRows(const std::vector<XString>& students) {
  if (fillFields_.empty()) {
    LogAndThrow(2, "",
                "Attendance: the waiting rows of the returning students cannot be checked against "
                "the source before the cache is filled.");
  }
  // The source is read before the marks' transaction begins: only the drops
  // and the forgotten records need it.
  if (!students.empty()) KeepMissingRows(students);
  BeginExportMarks();
  return DropMissingRows(students);
}

// The walk of the check's waiting rows in date order, from their copy,
// beside the week of the source read last: each waiting row of a returning
// student that the week does not hold is kept aside as doubted.
class YDEWriter::WaitingRowWalk {
 public:
  WaitingRowWalk(YDEWriter& writer, const StudentPlaces& students)
      : writer_(writer), students_(students), cache_(writer.attendanceDb_), week_(students) {
    AttendanceTableFromName(writer.cacheTableName_, &table_);
    doubted_.assign(students.size(), false);
  }

  // Copies the waiting rows and empties the kept rows.
  void Start();
  // Walks on to the first waiting row of a week not read, keeping the
  // doubted rows on the way: gives that row's day, or null once every row
  // is walked (the copy is then dropped).
  int32_t WalkToUnreadWeek();
  // Reads the source's rows of the kCheckDays days from first on.
  void ReadWeek(int32_t first);
  // Looks for the doubted rows in a read without bounds, which takes each
  // row it finds out of the kept rows again.
  void ReadDoubtedRows();
  int64_t DoubtedRows() const { return doubtedRows_; }

 private:
  // Whether the walk goes on past the waiting row, which it keeps when the
  // week read does not hold it.
  bool Visit(const AttendanceCacheRow& waiting);

  YDEWriter& writer_;
  const StudentPlaces& students_;
  AttendanceTable table_ = AttendanceTable::kPeriod;
  AttendanceCache cache_;
  WindowKeys week_;
  std::vector<bool> doubted_;  // the students with doubted rows, by place
  int64_t doubtedRows_ = 0;
  int64_t next_ = 1;               // the place the walk goes on from
  int32_t unread_ = XDate::kNull;  // the day of the row the walk stopped at
  bool bounded_ = false;           // the query carries a week's bounds
};

void YDEWriter::WaitingRowWalk::Start() {
  try {
    cache_.StartKeptRows();
    cache_.StartWaitingRows(table_);
  } catch (const XException& e) {
    writer_.ThrowCacheFailure(e);
  }
}

bool YDEWriter::WaitingRowWalk::Visit(const AttendanceCacheRow& waiting) {
  const auto student = students_.find(waiting.stdkey.Text());
  if (student == students_.end()) return true;  // away still
  const int32_t day = StoredDay(waiting.attdate);
  if (day != XDate::kNull && !week_.Covers(day)) {
    unread_ = day;
    return false;
  }
  // No week holds a date the fill never stores, nor a row without one: the
  // read without bounds decides on those.
  if (day == XDate::kNull || !week_.Holds(student->second, day, waiting.key, waiting.header)) {
    cache_.KeepRow(waiting);
    doubted_[student->second] = true;
    ++doubtedRows_;
  }
  return true;
}

int32_t YDEWriter::WaitingRowWalk::WalkToUnreadWeek() {
  try {
    next_ = cache_.WalkWaitingRows(
        next_, [this](const AttendanceCacheRow& waiting) { return Visit(waiting); });
    if (next_ == 0) cache_.ForgetWaitingRows();
  } catch (const XException& e) {
    writer_.ThrowCacheFailure(e);
  }
  return next_ == 0 ? XDate::kNull : unread_;
}

void YDEWriter::WaitingRowWalk::ReadWeek(int32_t first) {
  week_.Start(first);
  writer_.FilterAttendance(XDate(first), XDate(first + kCheckDays - 1));
  bounded_ = true;
  writer_.ReadAttendanceKeys(week_);
  week_.Seal();
}

void YDEWriter::WaitingRowWalk::ReadDoubtedRows() {
  writer_.Log(8, "",
              "Attendance: the reads of their weeks lack " +
                  Counted(doubtedRows_, "waiting row", "waiting rows") +
                  " of the returning students; the source is read once over every date.");
  if (bounded_) writer_.FilterAttendance(XDate(), XDate());
  DoubtedKeys found(writer_, students_, doubted_, doubtedRows_);
  writer_.ReadAttendanceKeys(found);
}

void YDEWriter::KeepMissingRows(const std::vector<XString>& students) {
  const StudentPlaces places = PlacesOf(students);
  WaitingRowWalk walk(*this, places);
  try {
    walk.Start();
    // The source is read a week of absence dates at a time, only for the
    // weeks that hold a waiting row, so the check holds no more than a week
    // of keys. The walk hands back for each read, so the source is never
    // read inside a cache call, whose failures are reported as the cache's.
    // The rows walked are a copy, made in one statement: no lock on the
    // cache file is held while the source is read.
    for (int32_t first; (first = walk.WalkToUnreadWeek()) != XDate::kNull;) walk.ReadWeek(first);
    // Only a read that cannot miss a row proves it gone: without bounds,
    // which the source may compare otherwise than the fill reads a date,
    // and of every student, as a condition on the student would miss a
    // number the source pads.
    if (walk.DoubtedRows() > 0) walk.ReadDoubtedRows();
  } catch (...) {
    curColumn_ = nullptr;
    ResetFilterFields();
    throw;
  }
  ResetFilterFields();
}

int32_t YDEWriter::DropMissingRows(const std::vector<XString>& students) {
  AttendanceTable table = AttendanceTable::kPeriod;
  AttendanceTableFromName(cacheTableName_, &table);
  const StudentPlaces places = PlacesOf(students);
  int32_t dropped = 0;
  int32_t waitingAll = 0;
  int32_t returned = 0;
  try {
    AttendanceCache cache(attendanceDb_);
    const PendingRows pending = CountPendingRows(cache, table, places);
    for (const XString& student : cache.HeldStudents()) {
      if (!IsStudentIncluded(student)) continue;
      const auto place = places.find(student.Text());
      if (place == places.end()) {
        // Accepted again without a waiting row: nothing to check.
        if (pending.others.count(student.Text()) == 0) cache.ForgetHeldStudent(student);
        continue;
      }
      const int32_t waiting = pending.waitingOf[place->second];
      const int32_t studentDropped = DropKeptRowsOf(*this, cache, table, student);
      cache.ForgetHeldStudent(student);
      dropped += studentDropped;
      waitingAll += waiting;
      ++returned;
      // A line for each of thousands of students back at once would flood
      // the console: only a student who lost rows gets one.
      if (studentDropped > 0) {
        Log(7, "", DropLine(waiting, studentDropped, "returning student " + student));
      }
    }
    if (!places.empty()) cache.ForgetKeptRows();
  } catch (const XException& e) {
    ThrowCacheFailure(e);
  }
  if (returned > 0) {
    Log(7, "",
        DropLine(waitingAll, dropped,
                 Counted(returned, "returning student", "returning students")));
  }
  return dropped;
}
