// Conduct exports: the infraction and penalty codes, and the incidents and
// outcomes built from the discipline records. An incident and its outcome
// carry the record's ID, so the outcome refers to its incident by it.
#include "engine/expengine.h"

#include "dataaccess/odbcfield.h"
#include "writer/texthelpers.h"

namespace {

const ExportValueGetter kText = static_cast<ExportValueGetter>(&DataAccessBase::GetText);
const ExportValueGetter kDate = static_cast<ExportValueGetter>(&DataAccessBase::GetDateText);

// The kind of every custom field of the incidents.
const char kIncidentField[] = "#customcndinfield";

// One column of the incidents; a custom key makes it a custom field.
struct IncidentColumn {
  const char* source;
  const char* header;
  ExportValueGetter getter;
  const char* customKey;
  const char* customLabel;
  const char* format;
};

// The columns after the note and the comments, in their order. Two source
// names of one header are the names different versions of the source
// system give the same field; whichever exists is written.
const IncidentColumn kIncidentColumns[] = {
    {"Teacher_Code", "CndInRefererStaffRef", kText, nullptr, nullptr, nullptr},
    {"Date_Changed", "CndInReferralDate", kDate, nullptr, nullptr, nullptr},
    {"Counselor", "CndInRefereeStaffRef", kText, nullptr, nullptr, nullptr},
    {"ID_Number", "CndInPerpStdRef", kText, nullptr, nullptr, nullptr},
    {"Date_1", "CndInDate_1", kDate, "Date_1", "Date_1", "DATE"},
    {"Date_2", "CndInDate_2", kDate, "Date_2", "Date_2", "DATE"},
    {"Date_3", "CndInDate_3", kDate, "Date_3", "Date_3", "DATE"},
    {"Follow_Up_Code", "CndInFollowUp", kText, "FollowUp", "Follow Up Code", "NOFORMAT"},
    {"Misc_1", "CndInMisc_1", kText, "Misc_1", "Misc_1", "NOFORMAT"},
    {"Misc_2", "CndInMisc_2", kText, "Misc_2", "Misc_2", "NOFORMAT"},
    {"Misc_3", "CndInMisc_3", kText, "Misc_3", "Misc_3", "NOFORMAT"},
    {"Misc_4", "CndInMisc_4", kText, "Misc_4", "Misc_4", "NOFORMAT"},
    {"Action_Code__C164", "CndInAction164", kText, "Action164", "Action C164", "NOFORMAT"},
    {"Action_Reason_Code__C165", "CndInReason165", kText, "Reason165", "Reason C1654", "NOFORMAT"},
    {"Office_Length_Disiplinary_Assigned", "CndInOfficeLength", kText, "OfficeLength",
     "Office Length", "NOFORMAT"},
    {"Official_Lenght_Disiplinary_Assigned", "CndInOfficeLength", kText, "OfficeLength",
     "Office Length", "NOFORMAT"},
    {"Length_Difference_Reason_Code__C166", "CndInLengthDiff", kText, "LengthDiff", "Diff Reason",
     "NOFORMAT"},
    {"School_Location_of_Disciplinary_Assignment", "CndInLocation", kText, "Location", "Location",
     "NOFORMAT"},
    // Written as plain text, though the importer is told it is money.
    {"Penalty_Amount", "CndInPenalty_Amount", kText, "Penalty_Amount", "Penalty Amount", "DOLLAR"},
    {"Disciplinary_Incident_Number", "CndInIncNumber", kText, "IncNumber", "Incident #",
     "NOFORMAT"},
    {"Disciplinary_Action_Number", "CndInActionNumber", kText, "ActionNumber", "Action #",
     "NOFORMAT"},
    {"Alternative_school", "CndInAlternativeSchool", kText, "AlternativeSchool", "Alt. School",
     "NOFORMAT"},
    {"Iindependent_hearing_officer", "CndInIndOfficer", kText, "IndOfficer", "Ind. Officer",
     "NOFORMAT"},
    {"Independent_Hearing_Officer", "CndInIndOfficer", kText, "IndOfficer", "Ind. Officer",
     "NOFORMAT"},
};

DataAccessField* Bind(ExpEngine& engine, DataAccessTable* table, const char* column,
                      const char* header, ExportValueGetter getter, bool required = false) {
  return engine.AddExportField(column, getter, header, kColumnNothing, table, required);
}

}  // namespace

void ExpEngine::CreateConductIncidents() {
  // A flag left on by an earlier pass would merge identical incidents.
  distinct_ = false;
  BeginTable("Discipline Incidents", "ConductIncident.yef");
  DataAccessTable* discipline = AddTable("", TableName("Discipline"), "disc", true);
  Bind(*this, discipline, "ID", "CndInKey", kText, true);
  Bind(*this, discipline, "Date_of_Infraction", "CndInDate", kDate);
  Bind(*this, discipline, "Infraction_Code", "CndInTypeRef", kText);
  Bind(*this, discipline, "Points", "CndInStateId", kText);
  Bind(*this, discipline, "Notes", "CndInNote", static_cast<ValueGetter>(&ExpEngine::ConductNote));
  commentsField_ = AddExportField("Comments", nullptr, nullptr, kColumnNothing, discipline, false);
  for (const IncidentColumn& column : kIncidentColumns) {
    AddExportFieldEx(column.source, column.getter, column.header, column.customKey,
                     column.customLabel, column.customKey ? kIncidentField : nullptr, column.format,
                     kColumnNothing, discipline, false);
  }
  locationField_ = SelectOnly(discipline, "School_Location", true);
  schoolYearField_ = SelectOnly(discipline, "School_Year", true);

  AddSchoolScope(locationField_);
  // The outcomes' year scope: every outcome refers to an incident written.
  AddYearScope(schoolYearField_);
  ExportTable("");
}

void ExpEngine::CreateConductIncidentTypes() {
  BeginTable("Infraction Codes", "ConductInType.yef");
  DataAccessTable* codes = AddTable("", TableName("Infraction_Codes"), "penalty", true);
  codeField_ = Bind(*this, codes, "Infraction_Code", "CndInTypeKey", kText, true);
  Bind(*this, codes, "Description", "CndInTypeName", kText);
  Bind(*this, codes, "Points", "CndInTypeSeverity", kText);
  locationField_ = SelectOnly(codes, "School_Location", true);
  distinct_ = true;

  AddSchoolScope(locationField_);
  // A code of the school and the same code for every school give one line,
  // the school's.
  ExportTable("", nullptr, static_cast<KeyGetter>(&ExpEngine::CodeKey));
  distinct_ = false;
}

void ExpEngine::CreateConductOutcomes() {
  BeginTable("Discipline Outcomes", "ConductOutcome.yef");
  DataAccessTable* discipline = AddTable("", TableName("Discipline"), "disc", true);
  Bind(*this, discipline, "ID", "CndOutKey", kText, true);
  Bind(*this, discipline, "ID", "CndOutInRef", kText, true);
  studentNumberField_ = Bind(*this, discipline, "ID_Number", "CndOutTargetStdRef", kText);
  Bind(*this, discipline, "Action_Penalty", "CndOutTypeRef", kText);
  Bind(*this, discipline, "Actual_Lenght_Disiplinary_Assigned", "CndOutActualDuration", kText);
  Bind(*this, discipline, "Counselor", "CndOutRefereeStaffRef", kText);
  Bind(*this, discipline, "Comments", "CndOutNote", kText);
  locationField_ = SelectOnly(discipline, "School_Location", true);
  schoolYearField_ = SelectOnly(discipline, "School_Year", true);
  distinct_ = true;

  AddSchoolScope(locationField_);
  AddYearScope(schoolYearField_);
  ExportTable("", static_cast<RowFilter>(&ExpEngine::IsStudentIncluded));
  distinct_ = false;
}

void ExpEngine::CreateConductOutcomeTypes() {
  BeginTable("Penalty Codes", "ConductOutType.yef");
  DataAccessTable* codes = AddTable("", TableName("Penalty_Codes"), "penalty", true);
  codeField_ = Bind(*this, codes, "Penalty_Code", "CndOutTypeKey", kText, true);
  Bind(*this, codes, "Description", "CndOutTypeName", kText);
  Bind(*this, codes, "Penalty_Amount", "CndOutTypeSeverity", kText);
  locationField_ = SelectOnly(codes, "School_Location", true);
  distinct_ = true;

  AddSchoolScope(locationField_);
  // A code of the school and the same code for every school give one line,
  // the school's.
  ExportTable("", nullptr, static_cast<KeyGetter>(&ExpEngine::CodeKey));
  distinct_ = false;
}

XString ExpEngine::ConductNote() {
  return JoinNonEmpty(GetTextOneLine(), "; ", GetFieldTextOneLine(commentsField_));
}

void ExpEngine::ResetConductRefs() { commentsField_ = nullptr; }
