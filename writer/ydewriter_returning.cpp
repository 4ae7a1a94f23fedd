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

void YDEWriter::KeepMissingRows(const std::vector<XString>& students) {
  AttendanceTable table = AttendanceTable::kPeriod;
  AttendanceTableFromName(cacheTableName_, &table);
  const StudentPlaces places = PlacesOf(students);
  AttendanceCache cache(attendanceDb_);
  WindowKeys week(places);
  std::vector<bool> doubted(places.size(), false);  // the students with doubted rows
  int64_t doubtedRows = 0;
  bool bounded = false;  // the query carries a week's bounds
  try {
    try {
      cache.StartKeptRows();
      cache.StartWaitingRows(table);
    } catch (const XException& e) {
      ThrowCacheFailure(e);
    }
    // The waiting rows are walked in date order, and the source is read a
    // week of absence dates at a time, only for the weeks that hold a
    // waiting row, so the check holds no more than a week of keys. The walk
    // stops for each read: a statement left open on the cache would keep
    // another folder's run from writing a shared cache meanwhile.
    for (int64_t next = 1;;) {
      int32_t unread = XDate::kNull;
      try {
        next = cache.WalkWaitingRows(next, [&](const AttendanceCacheRow& waiting) {
          const auto student = places.find(waiting.stdkey.Text());
          if (student == places.end()) return true;  // away still
          const int32_t day = StoredDay(waiting.attdate);
          if (day != XDate::kNull && !week.Covers(day)) {
            unread = day;
            return false;
          }
          // No week holds a date the fill never stores, nor a row without
          // one: the read without bounds decides on those.
          if (day == XDate::kNull ||
              !week.Holds(student->second, day, waiting.key, waiting.header)) {
            cache.KeepRow(waiting);
            doubted[student->second] = true;
            ++doubtedRows;
          }
          return true;
        });
        if (next == 0) cache.ForgetWaitingRows();
      } catch (const XException& e) {
        ThrowCacheFailure(e);
      }
      if (next == 0) break;
      week.Start(unread);
      FilterAttendance(XDate(unread), XDate(unread + kCheckDays - 1));
      bounded = true;
      ReadAttendanceKeys(week);
      week.Seal();
    }
    // Only a read that cannot miss a row proves it gone: without bounds,
    // which the source may compare otherwise than the fill reads a date,
    // and of every student, as a condition on the student would miss a
    // number the source pads.
    if (doubtedRows > 0) {
      Log(8, "",
          "Attendance: the reads of their weeks lack " + Decimal(doubtedRows) +
              " waiting rows of the returning students; the source is read once over every "
              "date.");
      if (bounded) FilterAttendance(XDate(), XDate());
      DoubtedKeys found(*this, places, doubted, doubtedRows);
      ReadAttendanceKeys(found);
    }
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
    // The waiting rows of each checked student; the table must not change
    // while it is walked.
    std::vector<int32_t> waitingOf(places.size(), 0);
    std::unordered_set<std::string> unchecked;  // students with pending rows not read
    cache.WalkPendingRows(table, [&](const AttendanceCacheRow& row) {
      const auto student = places.find(row.stdkey.Text());
      if (student == places.end()) {
        unchecked.insert(row.stdkey.Text());
      } else {
        ++waitingOf[student->second];
      }
    });
    for (const XString& student : cache.HeldStudents()) {
      if (!IsStudentIncluded(student)) continue;
      const auto place = places.find(student.Text());
      if (place == places.end()) {
        // Accepted again without a waiting row: nothing to check.
        if (unchecked.count(student.Text()) == 0) cache.ForgetHeldStudent(student);
        continue;
      }
      const int32_t waiting = waitingOf[place->second];
      int32_t studentDropped = 0;
      // In the cache's key order, as the lines of a student's rows read.
      cache.WalkKeptRows(student, [&](const AttendanceCacheRow& row) {
        const int changed = cache.DropPendingRows(table, row);
        if (changed == 0) return;  // a row of the same key, dropped with the one before
        studentDropped += changed;
        Log(8, "",
            "Attendance: dropped the waiting row of student " + student + " on " + row.attdate +
                ", " + row.header + " " + row.key + ", code " + row.newcode +
                ": the source no longer holds it.");
      });
      cache.ForgetHeldStudent(student);
      dropped += studentDropped;
      waitingAll += waiting;
      ++returned;
      // A line for each of thousands of students back at once would flood
      // the console: only a student who lost rows gets one.
      if (studentDropped == 0) continue;
      Log(7, "",
          "Attendance: of the " + Decimal(waiting) + " rows that waited for returning student " +
              student + ", the source no longer holds " + Decimal(studentDropped) +
              ": dropped, not sent.");
    }
    if (!places.empty()) cache.ForgetKeptRows();
  } catch (const XException& e) {
    ThrowCacheFailure(e);
  }
  if (returned > 0) {
    Log(7, "",
        "Attendance: of the " + Decimal(waitingAll) + " rows that waited for " + Decimal(returned) +
            " returning students, the source no longer holds " + Decimal(dropped) +
            ": dropped, not sent.");
  }
  return dropped;
}
