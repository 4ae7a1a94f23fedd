// The layer of the task object that turns the rows of the source into the
// importer's files: one data file (".yef") per table, the header file
// (".YDE") that lists them, the update file (".YDU") of changed attendance
// and the run state kept between runs. It declares the data-source
// operations the data-access layer supplies, and holds the attendance
// cache's database and members, since writer, data source and cache are one
// object. The table headers and the current columns are owned here; the
// update file is the caller's.
//
// Every file is written under a temporary name in the output folder and
// renamed over its target only when complete (AtomicFile), so a failed run
// leaves the previous files as they were.
//
// Value getters and row filters are pointers to YDEWriter members called on
// this object; pass a derived operation as
//   static_cast<YDEWriter::ValueGetter>(&DataAccessBase::GetText)
// (see writer/exportcolumn.h).
//
// Bodies: ydewriter.cpp (lifecycle), ydewriter_table.cpp (tables),
// ydewriter_header.cpp (header and update file), ydewriter_runstate.cpp,
// ydewriter_cleanup.cpp (change check and clean-up),
// ydewriter_attendance.cpp (attendance cache), ydewriter_attfill.cpp
// (filling the cache) and ydewriter_returning.cpp (the check of returning
// students' waiting rows).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/xdate.h"
#include "foundation/xdatetime.h"
#include "foundation/xpath.h"
#include "foundation/xstring.h"
#include "foundation/xvector.h"
#include "libraries/sqlitewrapper/cpp/database.h"
#include "libraries/sqlitewrapper/cpp/transaction.h"
#include "writer/bridgetaskbase.h"
#include "writer/exportcolumn.h"
#include "writer/qelexpcustomfield.h"
#include "writer/qelexpheader.h"

class DataAccessField;
class XException;
class XTextFile;
class AttendanceCache;
struct AttendanceCacheRow;
enum class AttendanceTable;

class YDEWriter : public BridgeTaskBase {
 public:
  typedef ExportValueGetter ValueGetter;
  typedef ExportRowFilter RowFilter;

  YDEWriter();
  ~YDEWriter() override;

  // ---- Virtual operations ----

  // Column command 4; does nothing, and no class overrides it.
  virtual void HandleColumnCommand(DataAccessField* field);
  // Start of the writer's part of a run, before the source is connected:
  // reads the global folder and cleans the output folder when the saved
  // configuration differs from the current one (the update date becomes
  // null then). Raises the clean-up's failure.
  virtual void Start();
  // End of a run: saves the run state, drops the table headers, reports
  // "Export complete." and the end of the progress.
  virtual void FinishExtraction();
  // Before the table exports: leaves update mode and drops every table
  // header and the field names of the further custom-field lists.
  virtual void StartImport();
  // After the table exports: writes the header file and the further lists'
  // definition files.
  virtual void FinishImport();
  // Enters update mode and opens the update file on the caller's file (TAB
  // separator, no quote characters), which must live until CloseUpdate.
  virtual void StartUpdate(XTextFile& file);
  // Writes the timing block into the open update file and finishes it;
  // then, with the attendance cache open, gives the complete file its name
  // (NameUpdatePart), commits the export's marks in one transaction with
  // the record of that name, puts the file in place under a name no other
  // file has and forgets the record (without a cache it just puts it in
  // place); nothing when none is open. Update mode stays on. A failure
  // before the commit rolls the marks back and removes the file; after it
  // the file and its record stay for FinishPendingUpdates, and the failure
  // raises.
  virtual void CloseUpdate();
  // Puts every update file of the YDE folder that the cache records as
  // committed (under any spelling of the folder that resolves to its real
  // path) in place and forgets its record, then removes the update
  // files written under their temporary name that no record names (their
  // marks were never committed). Runs before this run names its own file,
  // which then comes after every name found here. Raises what PlaceUpdate
  // and the cache raise.
  void FinishPendingUpdates();
  // Removes the update files of the folder written under their temporary
  // name, except those named in kept. Never raises.
  void RemoveUpdateParts(const XPath& folder, const std::vector<XString>& kept = {});

  // Closes the open update file and removes it, so a run that fails between
  // StartUpdate and CloseUpdate leaves no half update file, and rolls the
  // export's marks back, so its rows stay pending; nothing when none is
  // open. Never raises.
  void AbandonUpdate();

  // Data-source operations the data-access layer supplies.
  // Restricts the attendance query to the days first to last.
  virtual void FilterAttendance(const XDate& first, const XDate& last) = 0;
  // Drops that restriction.
  virtual void ResetFilterFields() = 0;
  // Writes the changed cached attendance into the open update file.
  virtual void ExportCachedAttendance() = 0;
  // Runs the current table's query; false when the table is skipped (a
  // lost connection), after which GetFirstRecord finds no row.
  virtual bool OpenTable(bool run) = 0;
  // Moves to the first row; false when there is none.
  virtual bool GetFirstRecord() = 0;
  // Moves to the next row; false at the end.
  virtual bool GetNextRecord() = 0;
  // Resets the query description.
  virtual void ClearQuery() = 0;
  // The SQL text of the current query (for messages and for running it).
  virtual XString BuildQuery() = 0;
  // The data-source text of the run.
  virtual const XString& GetDSN() = 0;

  // Deletes every "*.yde" file of the folder; nothing calls it. Raises
  // (level 2) when a file cannot be deleted.
  virtual void DeleteYDEFiles(const XPath& folder);
  // Whether the cache table elementName may be refreshed (dropped): true
  // unless UPDATECONFIG records a refresh within the last twelve hours.
  // A failed read allows it, except after a stop request, which it raises.
  virtual bool CheckSQLiteUpdateDate(const char* elementName);

  // ---- Tables (ydewriter_table.cpp) ----

  // Makes title and data-file name the current table, shows the job text
  // "Reading " + title + "..." and appends a new table header, which
  // becomes the current one. Opens no file; a list pass passes "".
  void StartTable(const XString& title, const XString& dataFileName);
  // Appends an output column to the current columns.
  void AddColumn(DataAccessField* field, const XString& defaultValue, ValueGetter getter,
                 ExportColumnCommand command);
  // Appends headerName (when given) to the current header, and registers a
  // custom field (when customName is given) in the own custom-field list.
  void AddHeaderField(const char* headerName, const char* customName = nullptr,
                      const char* customTitle = nullptr, const char* customDirective = nullptr,
                      const char* customFormat = nullptr);
  // The YDE folder with the name as its file name.
  XPath DataFilePath(const XString& dataFileName) const;
  // Runs the current query and writes one TAB-separated line per row that
  // the filter (when given) accepts, into the current data file or, in
  // update mode, into the open update file. Returns the number of lines.
  // A failure while writing raises (level 2) "Failed with error [...] while
  // writing file [...] with query: ..."; the previous data file then stays
  // as it was. A failing query reaches the caller unchanged.
  int32_t WriteTable(const XString& leadingLine, RowFilter rowFilter = nullptr);
  // Logs the end of the current table.
  void EndTable();

  // ---- Header file and update file (ydewriter_header.cpp) ----

  // Writes the header file appShortName_ + ".YDE" into the YDE folder.
  void WriteHeaderFile();
  // Writes the definition file of each further custom-field list.
  void WriteCustomFieldFiles();
  // Opens the file for "Update YYYYMMDDHHNNSS.YDU" of now in the YDE folder
  // under the temporary name of a file being written (AtomicFile), records
  // it as the open update file with updateFilePath_ as its target, and
  // writes the banner, the update and pragma lines and the table heading.
  void OpenUpdateFile(XTextFile& file);
  // "Update YYYYMMDDHHNNSS.YDU" of the stamp, or of its "YYYYMMDDHHNNSS".
  static XString UpdateFileName(const XDateTime& stamp);
  static XString UpdateFileName(const XString& second);
  // The name an update file is written under until it is in place: ".~" +
  // its name + ".part"; and back.
  static XPath UpdatePartPath(const XPath& target);
  static bool IsUpdatePartName(const XString& name);
  static XPath UpdateTargetOfPart(const XPath& part);
  void WriteTiming(XFile& file);
  void WriteBanner(XFile& file);
  // Raises (level 2) "CrsKeyInSecKey Pragma is deprecated. Do not use!"
  // while that switch is set.
  void WritePragmas(XFile& file);
  // "#pragma update" with the current stamp, then the pragma block.
  void WriteUpdatePragmas(XFile& file);

  // ---- Run state (ydewriter_runstate.cpp) ----

  // Saves the fourteen run-state entries into "SchoolConfig.xml" of the YDE
  // folder and empties the entries.
  void SaveBridgeConfig();
  // Replaces "SchoolConfig.xml" by one that holds only the GlobalFolder
  // entry, which the next run reads as a changed configuration; raises the
  // file layer's failures.
  void ResetBridgeConfig();

  // ---- Configuration change and clean-up (ydewriter_cleanup.cpp) ----

  // True when the saved configuration counts as changed (also when the
  // run-state file is missing or incomplete); fills the run-state entries.
  bool CheckBridgeConfigChanged();
  // Removes the folder's update files, PAT/DAT/AATP*/AATD* entries and
  // attendance cache, resets its run state (ResetBridgeConfig) and empties
  // the global folder's cache.
  // The last update file name given outlives them (ResetAttendanceDatabase).
  // Raises (level 2) when something cannot be deleted.
  void DeleteUpdateFiles(const XPath& folder);
  // The last update file name a clean-up of the folder keeps: the latest
  // its own cache gave, and the recorded cache's (RecordedOtherCacheFolder)
  // when the runs move off it; a recorded cache that cannot be reached is
  // warned of (level 4).
  XString LastUpdateNameOfCleanUp(const XPath& folder);
  // The name of the latest update file the folder's own cache gave
  // (LAST_UPDATE and the recorded names); "" for none. A cache that cannot
  // be opened or is damaged gave none. Raises (level 2) when the cache
  // cannot be read (busy).
  XString LastUpdateNameGiven(const XPath& folder);

  // ---- Attendance cache (ydewriter_attendance.cpp) ----

  // Opens "Attendance.db" in the folder's sub-folder "Attendance" unless a
  // database is open already; the run's steps give it AttendanceFolder().
  // False after a logged failure, also when the folder is not there: no
  // other folder is taken instead, and only "Attendance" is ever made.
  bool SetAttendanceDatabase(const char* folder);
  // Closes the attendance database and deletes the YDE folder's cache file
  // with its journal companions; true when the file was deleted. A failing
  // close raises sqlite::SqlError.
  bool DeleteAttendanceDatabase();
  // Drops "PERIOD_ATT" or "DAILY_ATT" when CheckSQLiteUpdateDate allows;
  // the statement's result, 0 after a logged failure. Never raises.
  int32_t DropAttendanceTable(const char* tableName);
  // The export's marks lie in one cache transaction, which CloseUpdate
  // commits only together with the record of the complete update file
  // holding their rows.
  // BeginExportMarks opens it unless it is open; the commit raises
  // (ThrowCacheFailure); the rollback never raises.
  void BeginExportMarks();
  void CommitExportMarks();
  void RollBackExportMarks();
  // Raises (level 2) the failure of a cache statement with a message that
  // names the cache file and carries SQLite's error text. A cache SQLite
  // finds damaged is first closed and set aside (SetDamagedCacheAside).
  [[noreturn]] void ThrowCacheFailure(const XException& e);
  // Whether SQLite reports the failure as a file that is no database or a
  // malformed one.
  static bool IsDamagedCache(const XException& e);
  // Closes the cache and renames its file, with its journal companions, to
  // "Attendance-damaged-YYYYMMDDHHNNSS.db" beside it, kept for inspection;
  // logs a warning. The next open builds a new cache. Never raises.
  void SetDamagedCacheAside(const XException& e);
  // The folder whose "Attendance" sub-folder holds the cache of this output
  // folder: the global folder whenever the run state names one (a run whose
  // global folder is missing is refused, CheckGlobalFolder), else the YDE
  // folder. The cache is opened only there, so every run of one output
  // folder, after a configuration change or not, finds the same file.
  XPath AttendanceFolder() const;
  // A cache's marks say what one importer was sent, so a cache belongs to
  // one output folder, the one its CACHE_OWNER records. Raises (level 2),
  // changing nothing, when a cache file this run would open, or delete
  // after a configuration change, belongs to another output folder that
  // still uses it (AcceptCacheOwner), and when one cannot be read (busy, an
  // I/O error). A cache that cannot be opened or is damaged records no
  // folder: no run can use its marks.
  void CheckCacheOwners(bool configurationChanged);
  // With the cache open and before anything else of this run is committed
  // there: records this output folder as the cache's own in a transaction
  // of its own, unless it is recorded already. Raises as CheckCacheOwners,
  // and (ThrowCacheFailure) when the cache cannot be read or written; a
  // cache SQLite finds damaged is left to the statements that follow.
  void ClaimAttendanceCache();
  // Raises (level 2) "The attendance cache ... could not be opened" with the
  // reason SetAttendanceDatabase met, such as a link under a cache name.
  [[noreturn]] void ThrowCacheOpenFailure(const XPath& file);
  // Refuses the run (an error line keyed "Global Folder Not Found", then
  // level 2) when the run state names a global folder that is no folder
  // this run can reach: its runs work on the cache there, and no other
  // cache holds what the importer was sent.
  void CheckGlobalFolder();
  // Whether the run's cache lies in the global folder while the output
  // folder's own cache file stands as well: the folder's runs worked on
  // that one until now, so its marks, and not the global cache's, say what
  // the importer was sent; or whether the runs worked on another folder's
  // cache (RecordedCacheFolder), the value having been cleared or changed.
  // Logs the change (level 7). Raises (level 2) when that cannot be told.
  bool AttendanceCacheMoved();
  // The global folder whose cache this output folder's runs last worked
  // on, as "Attendance/SchoolConfig.xml" of the folder records it; empty
  // when they work on the folder's own or the record names no folder a run
  // can use.
  XPath RecordedCacheFolder() const;
  // Refuses the run (level 2) that has a global folder when a folder stands
  // under the name of that record, where none can be written.
  void CheckCacheFolderRecord();
  // Whether the folder is the run's AttendanceFolder(), by its text or as
  // the same entry of the file system.
  bool IsRunCacheFolder(const XPath& folder) const;
  // The recorded folder (RecordedCacheFolder) when the run's cache lies
  // elsewhere: the value was cleared or changed since; empty otherwise.
  XPath RecordedOtherCacheFolder() const;
  // Records the run's global folder (RecordedCacheFolder) unless recorded
  // already, or removes the record when the run has none. Raises the file
  // layer's failures, and (level 2) when the record cannot be removed.
  void RecordCacheFolder();
  // The clean-up's part in the cache after a configuration change, keeping
  // the last update file name given (lastName, "" for none) so that no name
  // is given twice. The folder's own cache is emptied of everything but
  // that name and the folder it belongs to (EmptyAttendanceCache), or
  // deleted when it holds no name (or is damaged). The global folder's,
  // which another program may share and refresh, loses each of its two
  // tables only as DropAttendanceTable allows (DropGlobalAttendanceTables);
  // it stays open, and only then is the folder's own cache file deleted,
  // unless it is that same file. Each cache changes in one transaction.
  // Raises (level 2) when a cache cannot be opened (a global folder gone
  // since the start, CheckGlobalFolder), changed or take the name.
  void ResetAttendanceDatabase(const XString& lastName);

  // ---- Attendance cache filling (ydewriter_attfill.cpp) ----

  // Opens the cache (AttendanceFolder), creates PERIOD_ATT when missing,
  // reads the update date of the run state and starts the table entry
  // "Student Period Attendance" that the caller's columns name. A damaged
  // cache is set aside and built anew; a new PERIOD_ATT forgets the update
  // date, so the fill reads the whole year again. Raises (level 2) when the
  // cache cannot be opened, read or created.
  void StartAttTable();
  // Creates PERIOD_ATT; false after a logged failure (also when it exists).
  bool CreateAttendanceTable();
  // Stores one row by its codes (AttendanceCache::Upsert); the rows changed
  // by the last statement, or -1 after a logged failure. A null date is
  // stored as "".
  int32_t UpsertAttendanceRow(const char* tableName, const XString& header,
                              const XString& studentKey, const XDate& date, const XString& key,
                              const XString& oldCode, const XString& newCode, const XString& reason,
                              const XString& excused, const XString& absent, const XString& tardy,
                              const XString& truant, const XString& discipline);
  // Stores one row as UpsertAttendanceRow does; raises the statement's
  // failure after logging it. ownKey: the table has its own key
  // (AttendanceCache::HasOwnKey, asked in the open transaction).
  int32_t StoreAttendanceRow(AttendanceTable table, const AttendanceCacheRow& row,
                             bool ownKey = false);
  // Whether the database holds the table; false after a logged failure,
  // which raises instead after a stop request.
  bool SQLiteTableExists(sqlite::Database& database, const char* tableName);
  // Reads the current query window by window (seven days, from the update
  // date or the first day up to today or the last day) and stores every row
  // the filter (null: every row) keeps, all in one cache transaction.
  // Raises what the source raises, after committing what was stored, and
  // (ThrowCacheFailure) when a row cannot be stored. A row whose period
  // range cannot be used is skipped with a warning. A stored row of a
  // student IsStudentIncluded refuses records the student as held, in the
  // same transaction.
  void WriteAttendanceTable(const XDate& firstDay, const XDate& lastDay, RowFilter rowFilter);
  // Whether the attendance export sends the cached rows of the student;
  // true here. The rows of a student it refuses wait in the cache, and the
  // student is recorded as held until it accepts them again.
  virtual bool IsStudentIncluded(const XString& studentKey);
  // The held students IsStudentIncluded accepts again who have rows
  // pending in the fill's table, in key order: their rows are checked
  // against the source (ConfirmHeldRows) before any goes out. Reads the
  // cache only, so the source can be read before the export marks'
  // transaction begins; only when none has a pending row are the held
  // students accepted again forgotten here, inside that transaction. None
  // without an open cache. Raises (ThrowCacheFailure) when the cache cannot
  // be read.
  std::vector<XString> ReturningStudents();
  // Reads the current query, the fill's over every student and change
  // stamp, in windows of seven absence dates (FilterAttendance), one for
  // each week from a day of a pending row of the given students
  // (ReturningStudents) on; nothing is read for none. Its rows of those
  // students are mapped to cache keys exactly as the fill stores them, and
  // matched with the pending rows of the window's days; a row it gives for
  // another day is left to the read below. A pending row no row of its
  // week maps to, and one without a date the fill stores, is only doubted:
  // when there is one, the query is read once more without a window, and a
  // doubted row no row of that read maps to either is gone from the source.
  // Then, inside the export marks' transaction, so this stands only with
  // the update file: those rows are dropped
  // (AttendanceCache::DropPendingRows: the importer keeps the code it was
  // last sent), and every held student accepted again is forgotten, but one
  // with pending rows not given. Gives the rows dropped. Raises, dropping
  // nothing, when the query cannot be read (a lost link included), when its
  // columns are not the fill's, and before a fill of this run.
  int32_t ConfirmHeldRows(const std::vector<XString>& students);

  // ---- Accessors ----

  bool UpdateMode() const { return updateMode_; }
  QelExpCustomFieldList& CustomFields() { return customFields_; }
  // QelExpHeader elements, in the order the tables were started.
  const XVector& TableHeaders() const { return tableHeaders_; }
  QelExpHeader* CurrentHeader() const { return curHeader_; }
  // ExportColumn elements of the current table.
  XVector& CurrentColumns() { return curColumns_; }
  // The column being written; the value getters read its field.
  ExportColumn* CurrentColumn() const { return curColumn_; }
  const XString& CurrentTitle() const { return curTitle_; }
  const XString& CurrentDataFileName() const { return curDataFileName_; }
  sqlite::Database& AttendanceDatabase() { return attendanceDb_; }
  const XPath& GlobalFolder() const { return globalFolder_; }

 protected:
  // True from StartUpdate until the next StartImport: tables then go into
  // the open update file.
  bool updateMode_;
  XDateTime startTime_;  // set by StartImport and StartUpdate
  XDateTime endTime_;    // set when the timing block is written

  // Pragma settings.
  XString exportSource_;
  XString schoolName_;
  XString nameFormat_;
  // Also the pattern of every date the value formatters and the attendance
  // export write.
  XString dateFormat_;
  XString timeFormat_;
  XString dateTimeFormat_;
  bool crsKeyInSecKey_;  // deprecated: the pragma block refuses it
  bool verify_;
  bool showInfo_;
  bool gradesDontCreateSections_;
  bool attendanceDoesntCreateDates_;
  bool termsAreBins_;
  uint32_t minImporterVersion_;  // packed; 0 writes no minversion pragma
  XString quotes_;
  int32_t maxExpectedTimeSlots_;
  int32_t maxExpectedDays_;
  int32_t maxExpectedPeriods_;
  int32_t maxExpectedTerms_;
  int32_t maxExpectedBins_;

  // Custom fields registered with the columns of this run's tables.
  QelExpCustomFieldList customFields_;
  // Further QelExpCustomFieldList elements with definition files of their
  // own, owned; nothing in this program adds one.
  XVector customFieldLists_;

  XString curDataFileName_;
  // Day conditions the attendance filter added to the current query.
  int32_t attendanceFilterCount_;
  // Set at construction, cleared by the first header warning of the
  // attendance fill.
  bool headerWarning_;
  XString curTitle_;
  // Header names under which cache rows were stored (XString, sorted by
  // CompareXStrings, owned); the daily set holds "AttTimeFrameRef" from the
  // start.
  XVector m_dailyHeaderNames;
  XVector m_periodHeaderNames;
  XString cacheTableName_;  // the attendance cache's table ("PERIOD_ATT")

  // ExportColumn elements of the current table, owned; deleted after each
  // table by the caller (DeleteColumns).
  XVector curColumns_;
  ExportColumn* curColumn_;  // not owned; set while a line is written
  // QelExpHeader elements, one per table started since StartImport, owned.
  XVector tableHeaders_;
  QelExpHeader* curHeader_;  // the last one added; not owned

  sqlite::Database attendanceDb_;  // closed until the cache opens it
  XPath attendanceDbFile_;         // the file attendanceDb_ was opened on
  // The error text of SetAttendanceDatabase's last failed open; "" when none.
  XString attendanceOpenError_;
  // The marks' transaction while it is open; null otherwise.
  std::unique_ptr<sqlite::Transaction> exportMarks_;

  XPath masterFilePath_;    // nothing sets it; saved empty
  XPath masterFolderPath_;  // nothing sets it; saved empty
  XPath securityFilePath_;  // nothing sets it; saved empty
  // From the run state's "GlobalFolder": the folder of a shared cache.
  XPath globalFolder_;
  XString overlapInDays_;  // nothing sets it; saved empty

  // Where the open update file goes when CloseUpdate completes it; it is
  // written under its temporary name until then. Empty when none is open.
  XPath updateFilePath_;

 private:
  // The parts of WriteAttendanceTable (ydewriter_attfill.cpp): the source
  // columns' roles with the row they read, and the store of those rows.
  class AttendanceFillColumns;
  class AttendanceRowStore;

  // Where a read of the fill's keys (ReadAttendanceKeys) puts them: for
  // each source row whose student and date, as the fill stores them, Wants
  // accepts, every key (and its header name) the fill stores the row under.
  class AttendanceKeySink {
   public:
    virtual bool Wants(const XString& student, const XString& isoDate) = 0;
    virtual void Add(const XString& key, const XString& header) = 0;

   protected:
    ~AttendanceKeySink() = default;
  };
  // Runs the current query and maps every row it gives, of any change stamp,
  // to the cache keys of the fill, reading only the columns of the key; a
  // row whose date holds no day the cache could hold is left aside.
  // Raises when the query cannot be run again (a lost link) or gives other
  // columns than this run's fill, and what the source raises.
  void ReadAttendanceKeys(AttendanceKeySink& sink);
  // The keys of a week's read of the check, the doubted rows a read
  // without bounds finds, and the walk of the waiting rows that reads them
  // (ydewriter_returning.cpp).
  class WindowKeys;
  class DoubtedKeys;
  class WaitingRowWalk;
  // The two steps of ConfirmHeldRows (ydewriter_returning.cpp): the source
  // read, which keeps the pending rows of the students that it lacks in
  // the cache's kept rows (AttendanceCache::KeepRow); and, in the marks'
  // transaction, their drop with the forgotten records. The first raises
  // what the reads raise, the cache's failures as ThrowCacheFailure.
  void KeepMissingRows(const std::vector<XString>& students);
  int32_t DropMissingRows(const std::vector<XString>& students);

  // The header names of this run's fill's value columns (empty until the
  // fill mapped them), so that a check of a returning student's rows maps
  // them the same way.
  std::vector<XString> fillFields_;

 protected:
  // For the date getter, on a date text that holds no day the calendar
  // keeps (ydewriter_attfill.cpp): true when the row being read is set
  // aside, as a day before 1600 is while the fill or the check reads its
  // rows (a day outside any school year), and a text without a day is in
  // the check's reads (no row the cache holds); each kind is logged once a
  // run. False: the run must stop on it.
  bool SetRowDateAside(const XString& field, const XString& shownValue, bool beforeCalendar);

 private:
  // Who reads the row the date getter reads: none outside the rows of the
  // fill and of the check.
  enum class RowReader : uint8_t { kNone, kFill, kCheck };
  RowReader rowReader_ = RowReader::kNone;
  bool rowDateAside_ = false;  // the row being read was set aside
  bool earlyDateLogged_ = false;
  bool undatedRowLogged_ = false;

  // What a cache file's recorded output folder owner (UTF-8; "" for none)
  // means for this run: none recorded, this folder (by any path to it),
  // another folder gone elsewhere or opening another file (moved, renamed,
  // copied), another that still uses the file, or one whose use cannot be
  // examined (*error: the Windows error number). Raises only when this
  // output folder cannot be reached.
  // What a configuration change leaves in the folder's own cache, in the
  // caller's transaction: the latest of lastName and the names the cache
  // gave or holds records of (UpdateNameToKeep), and the output folder
  // it belongs to. Raises what the cache raises.
  void EmptyAttendanceCache(AttendanceCache& cache, const XString& lastName);
  // The global cache's part of a configuration change, in the caller's
  // transaction on the open cache: PERIOD_ATT, then DAILY_ATT, each dropped
  // only as DropAttendanceTable allows, with their rows, marks and waiting
  // rows; the held students go once neither table is left; the records of
  // waiting files go, as the clean-up removed their files, and their names
  // count as given. Every other table stays, another program's too. Raises
  // what the cache raises, and a stop.
  void DropGlobalAttendanceTables(AttendanceCache& cache, const XString& lastName);
  // The latest of lastName and the names the cache gave or holds records
  // of, as an update file's name; "" for none. Raises what the cache raises.
  XString UpdateNameToKeep(AttendanceCache& cache, const XString& lastName) const;
  // The steps of DeleteUpdateFiles: the update files, waiting ones too,
  // and the run state (ResetBridgeConfig); the PAT and DAT sub-folders and
  // the AATP* and AATD* entries, each removed with what it holds and
  // logged (level 8) with the given texts (null: none).
  void RemoveUpdateFilesAndRunState(const XPath& folder);
  void RemoveWorkFolders(const XPath& folder);
  void RemoveSubFolder(const XPath& folder, const char* name, const char* appended,
                       const char* found, const char* deleted);
  void RemoveEntries(const XPath& folder, const char* pattern, const char* assigned,
                     const char* iterating, const char* deleted);
  // ResetAttendanceDatabase without a global folder: the folder's own
  // cache emptied by EmptyAttendanceCache, or deleted.
  void EmptyOwnAttendanceDatabase(const XString& lastName);
  // Deletes the YDE folder's cache file with its journal companions; true
  // when the file was deleted. A refused delete is logged (level 8).
  bool DeleteOwnAttendanceFile();
  // Opens the cache file by itself and hands it to read, then closes it:
  // false, without reading, when anything but a file stands under the
  // name, it cannot be opened or SQLite finds it damaged. Raises (level 2)
  // "The attendance cache ... could not be read" for any other failure
  // (busy, an I/O error).
  bool ReadCacheFile(const XPath& file, const std::function<void(sqlite::Database&)>& read);

  enum class CacheOwnerUse { kNone, kThisFolder, kGone, kInUse, kUnchecked };
  CacheOwnerUse UseOfCacheOwner(const std::string& owner, const XPath& file, int32_t* error) const;
  // Refuses the run (an error line keyed "Attendance Cache In Use", then
  // level 2) whose cache file belongs to owner, in use or unchecked.
  [[noreturn]] void RefuseSharedCache(const std::string& owner, const XPath& file,
                                      CacheOwnerUse use, int32_t error);

  // The seconds an update file's name moves on at most to find a free one.
  static constexpr int32_t kMaxUpdateSeconds = 3600;
  static void NextUpdateSecond(XDateTime* stamp);
  // The stamp of an update file's name; raises for another name.
  static XDateTime UpdateFileStamp(const XPath& target);
  static bool SameFileBytes(const XPath& a, const XPath& b);
  // Moves the complete file written to the name it is recorded under
  // (UpdatePartPath) of the first name from FirstUpdateTarget on whose
  // target and recorded name are free and that no record (of any folder)
  // holds; sets target to it. Raises what the cache and AtomicFile::MoveNew
  // raise.
  XPath NameUpdatePart(const XPath& written, XPath* target);
  // Moves the finished update file to target, or to the name of a later
  // second when that one is taken, and gives the name it got; keeps the
  // file where it is on a failure. Raises what AtomicFile::MoveNew raises.
  static XPath PlaceUpdate(const XPath& part, const XPath& target);
  // The names the cache gave (LAST_UPDATE) and holds records of, these as
  // the names their files go to in the folder. Raises what the cache raises.
  static std::vector<XString> GivenUpdateNames(AttendanceCache& cache, const XPath& folder);
  // The name of the latest "YYYYMMDDHHNNSS" of the names (UpdateFileName);
  // "" for none.
  static XString LatestUpdateName(const std::vector<XString>& names);
  // The target's name when it sorts after every "Update *.YDU" of its folder
  // and every given name, else the second after the latest of them; a name
  // of no second orders nothing. Raises when the folder cannot be read.
  static XPath FirstUpdateTarget(const XPath& target, const std::vector<XString>& given);
  // Keeps the name as the cache's last one given when it sorts after the
  // one it holds. Raises what the cache raises.
  static void KeepLaterUpdateName(AttendanceCache& cache, const char* name);
  // The key this folder's update files are recorded under
  // (AttendanceFolderKey); raises when the folder cannot be reached.
  XString PendingFolderKey() const;
  // Keeps the name of a file put in place as given in the cache, when it
  // sorts after the latest one the cache holds. Raises what the cache
  // raises.
  void NotePlacedUpdate(const XPath& placed);
};
