#include "writer/ydewriter.h"

#include <QString>

#include "foundation/xexception.h"
#include "foundation/xtextfile.h"
#include "writer/atomicfile.h"
#include "writer/schoolconfig.h"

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
      curHeader_(nullptr),
      exportMarksOpen_(false) {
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
  if (CheckBridgeConfigChanged()) {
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
  try {
    WriteTiming(*updateFile_);
    updateFile_->Finish();
    if (!updateFilePath_.IsEmpty()) PlaceUpdateFile();
  } catch (...) {
    AbandonUpdate();
    throw;
  }
  updateFile_ = nullptr;
  updateFilePath_ = XPath();
  // Only now that the file holding their rows is in place: a failure or a
  // crash before this line leaves the rows pending, to be exported again.
  CommitExportMarks();
}

void YDEWriter::PlaceUpdateFile() {
  constexpr int32_t kMaxSeconds = 3600;
  XDateTime stamp = updateFileStamp_;
  for (int32_t tries = 0; tries < kMaxSeconds; ++tries) {
    if (AtomicFile::PlaceNew(updateFile_->Path(), updateFilePath_)) return;
    // An update file of that second exists already (its rows are marked):
    // the next second's name is taken instead of replacing it.
    int32_t days = 0;
    stamp.Time().Add(1000, &days);
    stamp.Date() = XDate(stamp.Date().Number() + days);
    updateFilePath_.SetFileName(UpdateFileName(stamp));
  }
  ThrowError(0, "No free update file name after %s", updateFilePath_.Text());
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
