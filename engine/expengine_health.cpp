// Health history: one wide health record per student (a column per
// examination date, vaccine dose and status) becomes a narrow history of
// one line per event. The export writes its data file itself, since one
// record gives many lines.
#include "engine/expengine.h"

#include <cstdio>
#include <cstring>

#include "dataaccess/odbcfield.h"
#include "foundation/xtextfile.h"
#include "writer/atomicfile.h"

namespace {

// The health table's columns, in the order the query selects them.
const char* const kHealthColumns[] = {
    "Last_Phys_Date",
    "Last_Phys_Status",
    "Last_Dental_Exam",
    "Last_Dent_Status",
    "Diphtheria_Tetanus_Status",
    "Oral_Polio_Status",
    "Measles_Status",
    "Rubella_Status",
    "Mumps_Status",
    "Medical_Status",
    "Dpt_1",
    "Dpt_2",
    "Dpt_3",
    "Dpt_4",
    "Dpt_5",
    "Dpt_6",
    "Dpt_7",
    "Tetanus_1",
    "Tetanus_2",
    "Tetanus_3",
    "Dt_1",
    "Dt_2",
    "Dt_3",
    "Dt_4",
    "Dt_5",
    "Oral_Polio_1",
    "Oral_Polio_2",
    "Oral_Polio_3",
    "Oral_Polio_4",
    "Oral_Polio_5",
    "Oral_Polio_6",
    "Oral_Polio_7",
    "Meas_Mumps_Rubella_1",
    "Meas_Mumps_Rubella_2",
    "Meas_Mumps_Rubella_3",
    "Mumps_Rubella_1",
    "Mumps_Rubella_2",
    "Measles_1",
    "Measles_2",
    "Rubella_1",
    "Rubella_2",
    "Mumps",
    "Measles_Dis_Y_N",
    "Mumps_Dis_Y_N",
    "Rub_Dis_Y_N",
    "HIB",
    "TB",
    "TB_Reaction",
    "TB_2",
    "TB_Reaction_2",
    "TB_3",
    "TB_Reaction_3",
    "Chicken_Pox",
    "Lead_Status",
    "Lead_Test_Date",
    "Hep_B_Date_1",
    "Hep_B_Date_2",
    "Hep_B_Date_3",
    "Scoliosis",
    "Scoliosis_P_F",
    "Scoliosis_2",
    "Scoliosis2_P_F",
    "Scoliosis_3",
    "Scoliosis3_P_F",
};
constexpr int32_t kHealthColumnCount = sizeof(kHealthColumns) / sizeof(kHealthColumns[0]);

// When a line of the history is written.
enum class Test {
  kDate,         // its date is present
  kDateOrText,   // its date is present or the test column holds text
  kAlways,       // always, once its gate passes, also without a date
  kTextIsY,      // the test column holds "Y", ignoring case
  kTextPresent,  // the test column holds text
};

// One line of the history. The gate is a column that must hold text for the
// line to be considered at all; the lines that share a gate stand together.
// The note is the fixed text followed by the note column's text, if any.
struct HealthLine {
  const char* dateColumn;
  const char* gate;
  Test test;
  const char* testColumn;
  const char* type;
  const char* category;
  const char* note;
  const char* noteColumn;
};

const char kDpt[] = "Diphtheria_Tetanus_Status";
const char kPolio[] = "Oral_Polio_Status";

const HealthLine kHealthLines[] = {
    {"Last_Phys_Date", nullptr, Test::kDateOrText, "Last_Phys_Status", "Physical", "EXAM", "",
     nullptr},
    {"Last_Dental_Exam", nullptr, Test::kDateOrText, "Last_Dent_Status", "Dental", "EXAM", "",
     nullptr},
    {"Dpt_1", kDpt, Test::kAlways, nullptr, "DPT", "IMMUN", "Diptheria", nullptr},
    {"Dpt_2", kDpt, Test::kDate, nullptr, "DPT", "IMMUN", "Diptheria", nullptr},
    {"Dpt_3", kDpt, Test::kDate, nullptr, "DPT", "IMMUN", "Diptheria", nullptr},
    {"Dpt_4", kDpt, Test::kDate, nullptr, "DPT", "IMMUN", "Diptheria", nullptr},
    {"Dpt_5", kDpt, Test::kDate, nullptr, "DPT", "IMMUN", "Diptheria", nullptr},
    {"Dpt_6", kDpt, Test::kDate, nullptr, "DPT", "IMMUN", "Diptheria", nullptr},
    {"Dpt_7", kDpt, Test::kDate, nullptr, "DPT", "IMMUN", "Diptheria", nullptr},
    {"Tetanus_1", kDpt, Test::kDate, nullptr, "Tetanus", "IMMUN", "", nullptr},
    {"Tetanus_2", kDpt, Test::kDate, nullptr, "Tetanus", "IMMUN", "", nullptr},
    {"Tetanus_3", kDpt, Test::kDate, nullptr, "Tetanus", "IMMUN", "", nullptr},
    {"Dt_1", kDpt, Test::kDate, nullptr, "D/T", "IMMUN", "Diptheria/Tetanus", nullptr},
    {"Dt_2", kDpt, Test::kDate, nullptr, "D/T", "IMMUN", "Diptheria/Tetanus", nullptr},
    {"Dt_3", kDpt, Test::kDate, nullptr, "D/T", "IMMUN", "Diptheria/Tetanus", nullptr},
    {"Dt_4", kDpt, Test::kDate, nullptr, "D/T", "IMMUN", "Diptheria/Tetanus", nullptr},
    {"Dt_5", kDpt, Test::kDate, nullptr, "D/T", "IMMUN", "Diptheria/Tetanus", nullptr},
    {"Oral_Polio_1", kPolio, Test::kDate, nullptr, "Polio", "IMMUN", "Oral Polio Vaccine", nullptr},
    {"Oral_Polio_2", kPolio, Test::kDate, nullptr, "Polio", "IMMUN", "Oral Polio Vaccine", nullptr},
    {"Oral_Polio_3", kPolio, Test::kDate, nullptr, "Polio", "IMMUN", "Oral Polio Vaccine", nullptr},
    {"Oral_Polio_4", kPolio, Test::kDate, nullptr, "Polio", "IMMUN", "Oral Polio Vaccine", nullptr},
    {"Oral_Polio_5", kPolio, Test::kDate, nullptr, "Polio", "IMMUN", "Oral Polio Vaccine", nullptr},
    {"Oral_Polio_6", kPolio, Test::kDate, nullptr, "Polio", "IMMUN", "Oral Polio Vaccine", nullptr},
    {"Oral_Polio_7", kPolio, Test::kDate, nullptr, "Polio", "IMMUN", "Oral Polio Vaccine", nullptr},
    {"Meas_Mumps_Rubella_1", nullptr, Test::kDate, nullptr, "M/M/R", "IMMUN",
     "Measles/Mumps/Rubella Vaccine", nullptr},
    {"Meas_Mumps_Rubella_2", nullptr, Test::kDate, nullptr, "M/M/R", "IMMUN",
     "Measles/Mumps/Rubella Vaccine", nullptr},
    {"Meas_Mumps_Rubella_3", nullptr, Test::kDate, nullptr, "M/M/R", "IMMUN",
     "Measles/Mumps/Rubella Vaccine", nullptr},
    {"Mumps_Rubella_1", nullptr, Test::kDate, nullptr, "M/R", "IMMUN", "Mumps/Rubella Vaccine",
     nullptr},
    {"Mumps_Rubella_2", nullptr, Test::kDate, nullptr, "M/R", "IMMUN", "Mumps/Rubella Vaccine",
     nullptr},
    {"Measles_1", "Measles_Status", Test::kDate, nullptr, "Measles", "IMMUN", "Measles Vaccine",
     nullptr},
    {"Measles_2", "Measles_Status", Test::kDate, nullptr, "Measles", "IMMUN", "Measles Vaccine",
     nullptr},
    {"Rubella_1", "Rubella_Status", Test::kDate, nullptr, "Rubella", "IMMUN", "Rubella Vaccine",
     nullptr},
    {"Rubella_2", "Rubella_Status", Test::kDate, nullptr, "Rubella", "IMMUN", "Rubella Vaccine",
     nullptr},
    {"Mumps", "Mumps_Status", Test::kDate, nullptr, "Mumps", "IMMUN", "Mumps Vaccine", nullptr},
    {nullptr, nullptr, Test::kTextIsY, "Measles_Dis_Y_N", "Measles", "IMMUN",
     "Has had the Measles.", nullptr},
    {nullptr, nullptr, Test::kTextIsY, "Rub_Dis_Y_N", "Rubella", "IMMUN", "Has had Rubella.",
     nullptr},
    {nullptr, nullptr, Test::kTextIsY, "Mumps_Dis_Y_N", "Mumps", "IMMUN", "Has had the Mumps.",
     nullptr},
    {nullptr, nullptr, Test::kTextPresent, "Medical_Status", "Medical", "EXAM",
     "Medical Status: ", "Medical_Status"},
    {"HIB", nullptr, Test::kDate, nullptr, "HIB", "IMMUN", "", nullptr},
    {"TB", nullptr, Test::kDate, nullptr, "TB", "EXAM", "", "TB_Reaction"},
    {"TB_2", nullptr, Test::kDate, nullptr, "TB", "EXAM", "", "TB_Reaction_2"},
    {"TB_3", nullptr, Test::kDate, nullptr, "TB", "EXAM", "", "TB_Reaction_3"},
    {"Lead_Test_Date", nullptr, Test::kDate, nullptr, "LEAD", "EXAM", "", "Lead_Status"},
    {nullptr, nullptr, Test::kTextPresent, "Chicken_Pox", "POX", "IMMUN",
     "Chicken Pox: ", "Chicken_Pox"},
    {"Hep_B_Date_1", nullptr, Test::kDate, nullptr, "HEPB", "IMMUN", "Hepatitis B", nullptr},
    {"Hep_B_Date_2", nullptr, Test::kDate, nullptr, "HEPB", "IMMUN", "Hepatitis B", nullptr},
    {"Hep_B_Date_3", nullptr, Test::kDate, nullptr, "HEPB", "IMMUN", "Hepatitis B", nullptr},
    {"Scoliosis", nullptr, Test::kDate, nullptr, "SCO", "EXAM",
     "Scoliolsis P F: ", "Scoliosis_P_F"},
    {"Scoliosis_2", nullptr, Test::kDate, nullptr, "SCO", "EXAM",
     "Scoliolsis P F: ", "Scoliosis2_P_F"},
    {"Scoliosis_3", nullptr, Test::kDate, nullptr, "SCO", "EXAM",
     "Scoliolsis P F: ", "Scoliosis3_P_F"},
};
constexpr int32_t kHealthLineCount = sizeof(kHealthLines) / sizeof(kHealthLines[0]);

// The fields a line reads, found once per export; null for a column the
// health table lacks (or that the line has none of).
struct BoundLine {
  DataAccessField* date;
  DataAccessField* gate;
  DataAccessField* test;
  DataAccessField* note;
};

bool SameColumn(const char* a, const char* b) {
  if (a == nullptr || b == nullptr) return a == b;
  return std::strcmp(a, b) == 0;
}

DataAccessField* FieldOf(const char* column, DataAccessField* const* fields) {
  if (column == nullptr) return nullptr;
  for (int32_t i = 0; i < kHealthColumnCount; ++i) {
    if (std::strcmp(kHealthColumns[i], column) == 0) return fields[i];
  }
  return nullptr;
}

}  // namespace

XString ExpEngine::NextHealthKey() {
  char text[16];
  std::snprintf(text, sizeof(text), "%d", static_cast<int>(healthKeyCounter_));
  ++healthKeyCounter_;
  return XString(text);
}

void ExpEngine::CreateStudentHealthHistory(const XString& table) {
  BeginTable("Student Health History", XString("Health_") + table + ".yef");
  CurrentHeader()->AddField("MedHistStdRef");
  CurrentHeader()->AddField("MedHistKey");
  CurrentHeader()->AddField("MedHistDate");
  AddHeaderField("MedHistTypeRef");
  AddHeaderField("MedHistTypeCategory");
  AddHeaderField("MedHistNote");
  // Created before the query is described; it replaces the previous file
  // only once every line is written, and empty when the table is missing.
  XTextFile file('\t', "", "", "");
  AtomicFile dataFile(file, DataFilePath(curDataFileName_));

  DeleteColumns(&curColumns_);
  ClearQuery();
  DataAccessTable* health = AddTable("", TableName(table), "health", false);
  if (health == nullptr) {
    dataFile.Commit();
    FinishTable();
    return;
  }
  // No join to Demographics: a student with two records in the school
  // scope would get every line twice. The inclusion list, built from those
  // same records, is the student side.
  locationField_ = SelectOnly(health, "School_Location", true);
  studentNumberField_ = SelectOnly(health, "ID_Number", true);
  DataAccessField* fields[kHealthColumnCount];
  for (int32_t i = 0; i < kHealthColumnCount; ++i) {
    fields[i] = SelectOnly(health, kHealthColumns[i], false);
  }
  BoundLine bound[kHealthLineCount];
  for (int32_t i = 0; i < kHealthLineCount; ++i) {
    const HealthLine& line = kHealthLines[i];
    bound[i] = {FieldOf(line.dateColumn, fields), FieldOf(line.gate, fields),
                FieldOf(line.testColumn, fields), FieldOf(line.noteColumn, fields)};
  }

  AddSchoolScope(locationField_);
  AddOrder(studentNumberField_);

  const bool opened = OpenOwnDataTable();
  PutJobText(XString("Student Health History (") + table + ")...");
  if (opened) {
    for (bool more = GetFirstRecord(); more; more = GetNextRecord()) {
      if (!IsStudentIncluded()) continue;
      // Both health tables are imported under one title, so a student's
      // keys go on counting over every record of either table.
      int32_t& nextKey = healthKeys_[GetFieldTextClean(studentNumberField_).Text()];
      healthKeyCounter_ = nextKey;
      const char* gate = nullptr;
      bool gateOpen = true;
      for (int32_t i = 0; i < kHealthLineCount; ++i) {
        const HealthLine& line = kHealthLines[i];
        // A gate is read once, before the first of the lines it covers.
        if (!SameColumn(line.gate, gate)) {
          gate = line.gate;
          gateOpen = gate == nullptr || !IsFieldTextEmpty(bound[i].gate);
        }
        if (!gateOpen) continue;
        XString date;
        if (bound[i].date != nullptr) {
          const XDate day = GetFieldDate(bound[i].date);
          if (!day.IsNull()) date = day.Format(dateFormat_);
        }
        bool write = false;
        switch (line.test) {
          case Test::kDate:
            write = !date.IsEmpty();
            break;
          case Test::kDateOrText:
            write = !date.IsEmpty() || !IsFieldTextEmpty(bound[i].test);
            break;
          case Test::kAlways:
            write = true;
            break;
          case Test::kTextIsY:
            write = GetFieldTextClean(bound[i].test).CompareNoCase("Y") == 0;
            break;
          case Test::kTextPresent:
            write = !IsFieldTextEmpty(bound[i].test);
            break;
        }
        if (!write) continue;
        XString note(line.note);
        if (line.noteColumn != nullptr) note += GetFieldTextClean(bound[i].note);
        file.WriteField(GetFieldTextClean(studentNumberField_));
        file.WriteField(NextHealthKey());
        file.WriteField(date);
        file.WriteField(line.type);
        file.WriteField(line.category);
        file.WriteField(note);
        file.WriteLineEnd();
      }
      nextKey = healthKeyCounter_;
    }
    dataFile.Commit();
  }
  FinishTable();
}

// The health columns' fields live in the export itself; the student-number
// and location fields are the engine's shared references, and the key
// counter is no field reference.
void ExpEngine::ResetHealthRefs() {}
