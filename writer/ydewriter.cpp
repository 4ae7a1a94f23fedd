#include "writer/ydewriter.h"

#include <QString>

#include <algorithm>
#include <cstring>
#include <vector>

#include "attendance/attendancecache.h"
#include "foundation/xexception.h"
#include "foundation/xfindfile.h"
#include "foundation/xtextfile.h"
#include "foundation/xtime.h"
#include "platform/pfile.h"
#include "writer/atomicfile.h"
#include "writer/schoolconfig.h"

namespace {

// The "YYYYMMDDHHNNSS" of an update file's name, whose words the importer's
// wildcard takes in any case; "" for any other name, which has no second and
// so orders nothing.
XString UpdateNameSecond(const char* name) {
  if (!XFindFile::Matches("Update ??????????????.YDU", name)) return XString();
  const XString digits = XString(name).Mid(7).Left(14);
  int32_t day = XDate::kNull;
  int32_t ms = XTime::kNull;
  if (!IsAllDigits(digits.Text()) || !XDate::Parse(digits.Left(8), "YYYYMMDD", &day) ||
      !XTime::Parse(digits.Mid(8), "HHNNSS", &ms)) {
    return XString();
  }
  return digits;
}

}  // namespace

YDEWriter::YDEWriter()
    : updateMode_(false),
      dateFormat_("mm/dd/yyyy"),
      timeFormat_("HH:NN:SS AA"),
      dateTimeFormat_("mm/dd/yyyy HH:NN:SS AA"),
      crsKeyInSecKey_(false),
      verify_(false),
      showInfo_(false),
      gradesDontCreateSections_(false),
      attendanceDoesntCreateDates_(true),
      termsAreBins_(false),
      minImporterVersion_(0),
      maxExpectedTimeSlots_(0),
      maxExpectedDays_(0),
      maxExpectedPeriods_(0),
      maxExpectedTerms_(0),
      maxExpectedBins_(0),
      customFields_("", "", ""),
      customFieldLists_(1),
      attendanceFilterCount_(0),
      headerWarning_(true),
      m_dailyHeaderNames(1, CompareXStrings),
      m_periodHeaderNames(1, CompareXStrings),
      curColumns_(5),
      curColumn_(nullptr),
      tableHeaders_(5),
      curHeader_(nullptr) {
  XString* name = new XString("AttTimeFrameRef");
  try {
    m_dailyHeaderNames.AddSorted(name);
  } catch (...) {
    delete name;
    throw;
  }
}

YDEWriter::~YDEWriter() {
  XString stamp = XDateTime::Now().Format("dd/mm/yyyy|hh:nn:ss");
  Log(7, "", stamp + " " + "YDE Writer Desctructor start");
  m_dailyHeaderNames.DeleteAll();
  m_periodHeaderNames.DeleteAll();
  tableHeaders_.DeleteAll();
  curHeader_ = nullptr;
  DeleteColumns(&curColumns_);
  curColumn_ = nullptr;
  for (int32_t i = 0; i < customFieldLists_.Count(); ++i) {
    delete static_cast<QelExpCustomFieldList*>(customFieldLists_.At(i));
  }
  stamp = XDateTime::Now().Format("dd/mm/yyyy|hh:nn:ss");
  Log(7, "", stamp + " " + "YDE Writer Destructor end");
}

void YDEWriter::HandleColumnCommand(DataAccessField*) {}

void YDEWriter::Start() {
  Log(7, "", "Starting YDE Writer");
  try {
    globalFolder_ = SchoolConfig::ReadGlobalFolder(ydeFolder_);
    if (!globalFolder_.IsEmpty() && globalFolder_.Text()[0] != '/') {
      ThrowError(0, "No support for relative paths: %s", globalFolder_.Text());
    }
  } catch (const XException& e) {
    // A value no run can use would fail every later run; taken as empty, it
    // is rewritten with the run state at the end of this run.
    Log(4, "", XString("Ignoring the GlobalFolderValue of SchoolConfig.xml: ") + e.what());
    globalFolder_ = XPath();
  }
  // Before anything is compared or deleted: without its global folder the
  // run would work on another cache.
  CheckGlobalFolder();
  CheckCacheFolderRecord();
  bool changed = CheckBridgeConfigChanged();
  // A cache other than the one the folder's runs worked on is cleaned up
  // as a changed configuration is: its marks say nothing of what the
  // importer was sent.
  if (!changed && AttendanceCacheMoved()) changed = true;
  // Before the clean-up deletes anything: a cache of another output folder
  // keeps what that folder's importer was sent.
  CheckCacheOwners(changed);
  if (changed) {
    Log(7, "", "Bridge Configuration Changed.");
    DeleteUpdateFiles(ydeFolder_);
    updateDate_ = XDate();
  } else {
    Log(7, "", "Bridge Configuration Did Not Change.");
  }
  Log(7, "", XString("Import Folder: ") + ydeFolder_.Text());
}

void YDEWriter::StartImport() {
  const XString method("YDEWriter::StartImport");
  Log(7, method, "Starting Import");
  updateMode_ = false;
  startTime_ = XDateTime::Now();
  Log(8, method, "Clear Headers");
  tableHeaders_.DeleteAll();
  curHeader_ = nullptr;
  Log(8, method, "Clear Custom Field Lists");
  for (int32_t i = 0; i < customFieldLists_.Count(); ++i) {
    QelExpCustomFieldList* list = static_cast<QelExpCustomFieldList*>(customFieldLists_.At(i));
    if (!list) break;
    list->Header().DeleteFields();
  }
  Log(8, method, "Start Import finished");
}

void YDEWriter::FinishImport() {
  Log(8, "YDEWriter::FinishImport", "Begin Finish Import");
  WriteHeaderFile();
  WriteCustomFieldFiles();
}

void YDEWriter::StartUpdate(XTextFile& file) {
  updateMode_ = true;
  startTime_ = XDateTime::Now();
  OpenUpdateFile(file);
}

void YDEWriter::CloseUpdate() {
  if (!updateFile_) return;
  // With the cache open, the marks are committed together with the name of
  // the complete file, and the file is put in place only then: a committed
  // mark always has its file, which a run stopped before the rename leaves
  // for the next run to place (FinishPendingUpdates).
  const bool rollForward = attendanceDb_.IsOpen() && !updateFilePath_.IsEmpty();
  XPath part;
  XPath target = updateFilePath_;
  XString folderKey;
  try {
    WriteTiming(*updateFile_);
    updateFile_->Finish();
    if (!rollForward) {
      if (!target.IsEmpty()) {
        PlaceUpdate(updateFile_->Path(), FirstUpdateTarget(target, {}));
      }
    } else {
      folderKey = PendingFolderKey();
      part = NameUpdatePart(updateFile_->Path(), &target);
      BeginExportMarks();
      try {
        AttendanceCache cache(attendanceDb_);
        cache.RecordPendingUpdate(folderKey.Text(), part.FileName());
        // With the marks: a run that fails before their commit gave no name.
        cache.KeepLastUpdateName(target.FileName());
      } catch (const XException& e) {
        ThrowCacheFailure(e);
      }
      CommitExportMarks();
    }
  } catch (...) {
    // Not recorded: its marks roll back, and the file must never reach the
    // importer.
    AtomicFile::Discard(part);
    AbandonUpdate();
    throw;
  }
  updateFile_ = nullptr;
  updateFilePath_ = XPath();
  if (!rollForward) return;
  // The marks stand from here on: the file only goes forward, and a failure
  // leaves it, with its record, for the next run.
  const XPath placed = PlaceUpdate(part, target);
  try {
    NotePlacedUpdate(placed);
    AttendanceCache(attendanceDb_).ForgetPendingUpdate(folderKey.Text(), part.FileName());
  } catch (const XException& e) {
    ThrowCacheFailure(e);
  }
}

XString YDEWriter::PendingFolderKey() const {
  XString key;
  int32_t error = 0;
  if (!AttendanceFolderKey(ydeFolder_.Text(), &key, &error)) {
    ThrowError(error, "Could not open folder ( %d ): %s", error, ydeFolder_.Text());
  }
  return key;
}

std::vector<XString> YDEWriter::GivenUpdateNames(AttendanceCache& cache, const XPath& folder) {
  // A recorded name is never taken again, whatever folder spelling
  // recorded it and whether its file still stands: a run that finds the
  // record would put this file in place, or drop it, as that earlier one's.
  std::vector<XString> given;
  // Never behind a file a run placed: NotePlacedUpdate kept its name.
  given.push_back(cache.LastUpdateName());
  for (const XString& name : cache.PendingUpdates()) {
    if (!IsUpdatePartName(name)) continue;
    XPath part(folder);
    part.SetTemporaryFileName(name);
    given.push_back(UpdateTargetOfPart(part).FileName());
  }
  return given;
}

XPath YDEWriter::NameUpdatePart(const XPath& written, XPath* target) {
  std::vector<XString> recorded;
  std::vector<XString> given;
  try {
    AttendanceCache cache(attendanceDb_);
    recorded = cache.PendingUpdates();
    given = GivenUpdateNames(cache, *target);
  } catch (const XException& e) {
    ThrowCacheFailure(e);
  }
  XPath candidate = FirstUpdateTarget(*target, given);
  XDateTime stamp = UpdateFileStamp(candidate);
  for (int32_t tries = 0; tries < kMaxUpdateSeconds; ++tries) {
    const XPath part = UpdatePartPath(candidate);
    const bool taken =
        std::find(recorded.begin(), recorded.end(), XString(part.FileName())) != recorded.end() ||
        PPathClassify(candidate.Text()) != kPPathMissing;
    if (!taken && AtomicFile::MoveNew(written, part)) {
      *target = candidate;
      return part;
    }
    NextUpdateSecond(&stamp);
    candidate.SetFileName(UpdateFileName(stamp));
  }
  ThrowError(0, "No free update file name after %s", candidate.Text());
}

XString YDEWriter::LatestUpdateName(const std::vector<XString>& given) {
  XString latest;
  for (const XString& name : given) {
    const XString second = UpdateNameSecond(name.Text());
    if (std::strcmp(second.Text(), latest.Text()) > 0) latest = second;
  }
  return latest.IsEmpty() ? XString() : UpdateFileName(latest);
}

XPath YDEWriter::FirstUpdateTarget(const XPath& target, const std::vector<XString>& given) {
  // An importer may take the waiting files in name order and may remember
  // the names it took: a new name sorts after every update file of the
  // folder and every name given before, whatever the clock did since.
  std::vector<XString> names = given;
  const XPath folder = target.Parent();
  int32_t error = 0;
  PDir* dir = PDirOpen(folder.Text(), &error);
  // Unread, the folder could hold a later file than any name chosen now.
  if (dir == nullptr) ThrowError(error, "Could not open folder ( %d ): %s", error, folder.Text());
  PDirEntry entry;
  while (PDirNext(dir, &entry)) {
    // Any case, as the importer's wildcard takes it.
    if (!entry.isFolder && XFindFile::Matches("Update *.YDU", entry.name.c_str())) {
      names.push_back(XString(entry.name.c_str()));
    }
  }
  PDirClose(dir);
  const XString latest = LatestUpdateName(names);
  if (std::strcmp(UpdateNameSecond(target.FileName()).Text(),
                  UpdateNameSecond(latest.Text()).Text()) > 0) {
    return target;
  }
  XPath first(target);
  first.SetFileName(latest);
  XDateTime stamp = UpdateFileStamp(first);
  NextUpdateSecond(&stamp);
  first.SetFileName(UpdateFileName(stamp));
  if (UpdateNameSecond(first.FileName()).IsEmpty()) {
    ThrowError(0, "No free update file name after %s", first.Text());
  }
  return first;
}

XString YDEWriter::LastUpdateNameGiven(const XPath& folder) {
  // A cache that cannot be opened or is damaged gave no name anyone can
  // know of.
  std::vector<XString> given;
  ReadCacheFile(AttendanceDatabaseFile(folder), [&](sqlite::Database& cache) {
    AttendanceCache attendance(cache);
    given = GivenUpdateNames(attendance, folder);
  });
  return LatestUpdateName(given);
}

void YDEWriter::KeepLaterUpdateName(AttendanceCache& cache, const char* name) {
  const XString second = UpdateNameSecond(name);
  if (second.IsEmpty()) return;
  if (std::strcmp(second.Text(), UpdateNameSecond(cache.LastUpdateName().Text()).Text()) > 0) {
    cache.KeepLastUpdateName(name);
  }
}

void YDEWriter::NotePlacedUpdate(const XPath& placed) {
  // Placed under a later second than its name (that one was taken), or an
  // earlier run's file placed now: the cache gave this name too.
  AttendanceCache cache(attendanceDb_);
  KeepLaterUpdateName(cache, placed.FileName());
}

void YDEWriter::NextUpdateSecond(XDateTime* stamp) {
  int32_t days = 0;
  stamp->Time().Add(1000, &days);
  stamp->Date() = XDate(stamp->Date().Number() + days);
}

XPath YDEWriter::PlaceUpdate(const XPath& part, const XPath& target) {
  XPath placed(target);
  XDateTime stamp = UpdateFileStamp(target);
  for (int32_t tries = 0; tries < kMaxUpdateSeconds; ++tries) {
    if (AtomicFile::MoveNew(part, placed)) return placed;
    // A move cut short where the system links and then unlinks leaves the
    // file under both names: it stands in place already.
    if (SameFileBytes(part, placed)) {
      AtomicFile::Discard(part);
      return placed;
    }
    // An update file of that second exists already (its rows are marked):
    // the next second's name is taken instead of replacing it.
    NextUpdateSecond(&stamp);
    placed.SetFileName(UpdateFileName(stamp));
  }
  ThrowError(0, "No free update file name after %s", placed.Text());
}

XDateTime YDEWriter::UpdateFileStamp(const XPath& target) {
  // "Update " + "YYYYMMDDHHNNSS" + ".YDU"
  const XString name(target.FileName());
  const XString digits = name.Mid(7).Left(14);
  int32_t day = XDate::kNull;
  int32_t ms = XTime::kNull;
  if (digits.Length() != 14 || !XDate::Parse(digits.Left(8), "YYYYMMDD", &day) ||
      !XTime::Parse(digits.Mid(8), "HHNNSS", &ms)) {
    ThrowError(0, "Not the name of an update file: %s", target.Text());
  }
  return XDateTime(XDate(day), XTime(ms));
}

bool YDEWriter::SameFileBytes(const XPath& a, const XPath& b) {
  // A link, pipe or folder under a name is another entry, never opened.
  if (PPathClassify(a.Text()) != kPPathFile || PPathClassify(b.Text()) != kPPathFile) return false;
  XFile first;
  XFile second;
  first.Open(a, XFile::kRead);
  second.Open(b, XFile::kRead);
  if (first.GetSize() != second.GetSize()) return false;
  char left[8192];
  char right[8192];
  for (;;) {
    uint32_t got = sizeof(left);
    uint32_t other = sizeof(right);
    first.Read(left, got);
    second.Read(right, other);
    if (got != other || std::memcmp(left, right, got) != 0) return false;
    if (got == 0) return true;
  }
}

void YDEWriter::FinishPendingUpdates() {
  const XString folderKey = PendingFolderKey();
  std::vector<AttendancePendingUpdate> records;
  try {
    AttendanceCache cache(attendanceDb_);
    records = cache.PendingUpdatesOf(folderKey.Text());
    // The cache belongs to this output folder alone: a waiting file that
    // stands here under a recorded name is this folder's whatever folder
    // the record names, such as one the folder was moved from.
    for (const AttendancePendingUpdate& other : cache.PendingUpdatesOf(nullptr)) {
      const auto same = [&other](const AttendancePendingUpdate& record) {
        return record.folder == other.folder && record.name == other.name;
      };
      if (!IsUpdatePartName(other.name) ||
          std::find_if(records.begin(), records.end(), same) != records.end()) {
        continue;
      }
      XPath part(ydeFolder_);
      part.SetTemporaryFileName(other.name);
      if (part.Exists()) records.push_back(other);
    }
  } catch (const XException& e) {
    ThrowCacheFailure(e);
  }
  std::stable_sort(records.begin(), records.end(),
                   [](const AttendancePendingUpdate& a, const AttendancePendingUpdate& b) {
                     return std::strcmp(a.name.Text(), b.name.Text()) < 0;
                   });
  for (const AttendancePendingUpdate& record : records) {
    const XString& name = record.name;
    XPath part(ydeFolder_);
    part.SetTemporaryFileName(name);
    const bool ours = IsUpdatePartName(name);
    XPath placed;
    if (ours) {
      placed = UpdateTargetOfPart(part);
      // Without its file the record's rename took place before the stop.
      if (part.Exists()) {
        placed = PlaceUpdate(part, placed);
        Log(7, "",
            "Attendance: put the update file " + XString(placed.Text()) +
                " in place, which an earlier run completed but could not place.");
      }
    }
    try {
      if (ours) NotePlacedUpdate(placed);
      AttendanceCache(attendanceDb_).ForgetPendingUpdate(record.folder.Text(), name);
    } catch (const XException& e) {
      ThrowCacheFailure(e);
    }
  }
  // Any other such file is one whose marks were never committed, unless a
  // record of another folder names it (one that is gone or elsewhere now,
  // or a link that leads elsewhere since): that one is left alone.
  std::vector<XString> anyFolder;
  try {
    anyFolder = AttendanceCache(attendanceDb_).PendingUpdates();
  } catch (const XException& e) {
    ThrowCacheFailure(e);
  }
  RemoveUpdateParts(ydeFolder_, anyFolder);
}

void YDEWriter::RemoveUpdateParts(const XPath& folder, const std::vector<XString>& kept) {
  // Read whole first, so no removal disturbs the walk; a temporary name may
  // be longer than the folder search takes.
  std::vector<XString> names;
  int32_t error = 0;
  PDir* dir = PDirOpen(folder.Text(), &error);
  if (dir == nullptr) return;
  PDirEntry entry;
  while (PDirNext(dir, &entry)) {
    if (!entry.isFolder && IsUpdatePartName(XString(entry.name.c_str()))) {
      names.push_back(XString(entry.name.c_str()));
    }
  }
  PDirClose(dir);
  for (const XString& name : names) {
    XPath path(folder);
    path.SetTemporaryFileName(name);
    if (std::find(kept.begin(), kept.end(), name) != kept.end()) continue;
    AtomicFile::Discard(path);
  }
}

void YDEWriter::AbandonUpdate() {
  RollBackExportMarks();
  if (!updateFile_) return;
  updateFile_->Close();
  if (!updateFilePath_.IsEmpty()) AtomicFile::Discard(updateFile_->Path());
  updateFile_ = nullptr;
  updateFilePath_ = XPath();
}

void YDEWriter::FinishExtraction() {
  SaveBridgeConfig();
  tableHeaders_.DeleteAll();
  curHeader_ = nullptr;
  Log(5, "", "Export complete.");
  emit writeProgress(QString("bridge_complete"), -1);
}
