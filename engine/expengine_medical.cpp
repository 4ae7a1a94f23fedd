// Medical notes and medical conditions. One source record can give several
// lines, one per note column that holds text, so these exports write their
// data files themselves instead of through WriteTable.
#include "engine/expengine.h"

#include "dataaccess/odbcfield.h"
#include "foundation/xtextfile.h"
#include "writer/atomicfile.h"

namespace {

// One possible line of a record: the column it comes from and its fixed
// fields. A line without a type carries the value as its type and leaves
// the note empty; the others carry the value as the note.
struct NoteLine {
  const char* column;
  const char* type;
  const char* severity;
};

const NoteLine kNoteLines[] = {
    {"Medical_Alert_1__MA", "MedAlert", "ALERT"}, {"Medical_Alert_2__MA", "MedAlert", "ALERT"},
    {"Medical_Alert_3__MA", "MedAlert", "ALERT"}, {"Medical_Alert_Notes", "Note", "NORMAL"},
    {"Health_Comments", "Comment", "NORMAL"},
};

const NoteLine kConditionLines[] = {
    {"Medical_Condition_1", nullptr, ""}, {"Medical_Condition_2", nullptr, ""},
    {"Medical_Condition_3", nullptr, ""}, {"Medical_Condition_4", nullptr, ""},
    {"Medical_Condition_5", nullptr, ""}, {"Notes", "Medical Notes", ""},
    {"Complete", "Complete", ""},         {"Exemption_M_P", "Medical Exemption", ""},
};

constexpr int32_t kNoteLineCount = sizeof(kNoteLines) / sizeof(kNoteLines[0]);
constexpr int32_t kConditionLineCount = sizeof(kConditionLines) / sizeof(kConditionLines[0]);

// Both tables carry the same four fields; the data file has no line of names.
void AddConditionFields(QelExpHeader& header) {
  header.AddField("MedConditStdRef");
  header.AddField("MedConditTypeRef");
  header.AddField("MedConditSeverity");
  header.AddField("MedConditNote");
}

void WriteNoteLines(ExpEngine& engine, XTextFile& file, DataAccessField* studentNumber,
                    const NoteLine* lines, DataAccessField* const* fields, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    const XString value = engine.GetFieldTextClean(fields[i]);
    if (value.IsEmpty()) continue;
    const NoteLine& line = lines[i];
    file.WriteField(engine.GetFieldTextClean(studentNumber));
    if (line.type == nullptr) {
      file.WriteField(value);
      file.WriteField(line.severity);
      file.WriteField("");
    } else {
      file.WriteField(line.type);
      file.WriteField(line.severity);
      file.WriteField(value);
    }
    file.WriteLineEnd();
  }
}

}  // namespace

bool ExpEngine::OpenOwnDataTable() {
  // The base's open: ours raises outside ExportTable, yet a table lost here
  // is skipped like any other export's, keeping its previous data file.
  if (ODBCExpEngineBase::OpenTable(true)) return true;
  NoteSkippedTable("ExpEngine::OpenOwnDataTable");
  return false;
}

void ExpEngine::CreateStudentMedicalConditions() {
  BeginTable("Student Medical Conditions", "StuMedCond.yef");
  AddConditionFields(*CurrentHeader());
  // Created before the query is described; it replaces the previous file
  // only once every line is written.
  XTextFile file('\t', "", "", "");
  AtomicFile dataFile(file, DataFilePath(curDataFileName_));

  DeleteColumns(&curColumns_);
  ClearQuery();
  // No join to Demographics: a student with two records in the school
  // scope would get every line twice. The inclusion list, built from those
  // same records, is the student side.
  DataAccessTable* health = AddTable("", TableName("Health_Standard"), "healthStandard", true);
  locationField_ = SelectOnly(health, "School_Location", true);
  studentNumberField_ = SelectOnly(health, "ID_Number", true);
  DataAccessField* fields[kConditionLineCount];
  for (int32_t i = 0; i < kConditionLineCount; ++i) {
    fields[i] = SelectOnly(health, kConditionLines[i].column, false);
  }

  AddSchoolScope(locationField_);
  AddOrder(studentNumberField_);

  const bool opened = OpenOwnDataTable();
  PutJobText("Student Medical Conditions...");
  if (opened) {
    for (bool more = GetFirstRecord(); more; more = GetNextRecord()) {
      if (!IsStudentIncluded()) continue;
      WriteNoteLines(*this, file, studentNumberField_, kConditionLines, fields,
                     kConditionLineCount);
    }
    dataFile.Commit();
  }
  FinishTable();
}

void ExpEngine::CreateStudentMedicalNotes() {
  BeginTable("Student Medical Notes", "MedicalNotes.yef");
  AddConditionFields(*CurrentHeader());
  // Created before the query is described; it replaces the previous file
  // only once every line is written.
  XTextFile file('\t', "", "", "");
  AtomicFile dataFile(file, DataFilePath(curDataFileName_));

  DeleteColumns(&curColumns_);
  ClearQuery();
  DataAccessTable* students = AddTable("", TableName("Demographics"), "stu", true);
  locationField_ = AddStudentScope(students);
  studentNumberField_ = SelectOnly(students, "ID_Number", true);
  DataAccessField* fields[kNoteLineCount];
  for (int32_t i = 0; i < kNoteLineCount; ++i) {
    fields[i] = SelectOnly(students, kNoteLines[i].column, false);
  }
  // No sort order: the lines follow the source's order of the records.

  // A student with two records in the school scope (the school's and one
  // for every school or none) gets the notes of one, the school's own: a
  // first pass ranks them.
  bool opened = OpenOwnDataTable();
  PutJobText("Reading Medical Notes...");
  if (opened) {
    RankRowsByKey(static_cast<RowFilter>(&ExpEngine::IsStudentIncluded),
                  static_cast<KeyGetter>(&ExpEngine::StudentNumber));
    if (!RewindRows()) opened = OpenOwnDataTable();
  }
  if (opened) {
    for (bool more = GetFirstRecord(); more; more = GetNextRecord()) {
      if (!FilterBestOfKey()) continue;
      WriteNoteLines(*this, file, studentNumberField_, kNoteLines, fields, kNoteLineCount);
    }
    dataFile.Commit();
  }
  keyRanks_.clear();
  FinishTable();
}

// The note columns' fields live in the exports themselves; the student-number
// and location fields are the engine's shared references.
void ExpEngine::ResetMedicalRefs() {}
