// Staff exports: the staff demographics and one spouse contact per staff
// member, both from Teachers and both kept to the included staff. Neither
// touches the distinct flag: the one the period-code check left on still
// merges Teachers rows that agree in every selected column. A member with
// rows that differ (one of the school, one of no location) is written once,
// from the school's own row.
#include "engine/expengine.h"

#include "dataaccess/odbcfield.h"
#include "foundation/xstringpair.h"

namespace {

const ExportValueGetter kText = static_cast<ExportValueGetter>(&DataAccessBase::GetText);
const ExportValueGetter kDate = static_cast<ExportValueGetter>(&DataAccessBase::GetDateText);
const ExportValueGetter kPhone = static_cast<ExportValueGetter>(&DataAccessBase::GetPhoneText);

// The kind of the custom fields of both exports.
const char kStaffField[] = "#customcomfield";

// Placeholder staff records of the source system, never exported.
const char kPlaceholderPrefix = '_';
const char kKeepRecordCode[] = "Do Not Delete";

DataAccessField* Bind(ExpEngine& engine, DataAccessTable* table, const char* column,
                      const char* header, ExportValueGetter getter, bool required = false) {
  return engine.AddExportField(column, getter, header, kColumnNothing, table, required);
}

DataAccessField* BindPhone(ExpEngine& engine, DataAccessTable* table, const char* column,
                           const char* header, const char* key, const char* label) {
  return engine.AddExportFieldEx(column, kPhone, header, key, label, kStaffField, "PHONE",
                                 kColumnNothing, table, false);
}

// A text written on every line under the header name.
void BindConstant(ExpEngine& engine, const char* text, const char* header) {
  engine.AddExportField(text, nullptr, header, kColumnDefaultValue, nullptr, false);
}

// The year scope when Teachers has School_Year, then the location group.
void AddStaffScope(ExpEngine& engine, DataAccessField* schoolYearField,
                   DataAccessField* locationField) {
  engine.AddYearScope(schoolYearField);
  // The included-staff pass reads a Teachers table without a location
  // column as serving every school; the exports read it the same way, so a
  // listed staff member is not lost to a failing condition.
  if (locationField == nullptr) return;
  // Staff of every school ('ALL') belong to no school's staff list.
  engine.AddCondition(locationField, "AND", "=", engine.QuotedSchoolNumber(), 1);
  engine.AddCondition(locationField, "OR", "IS", "NULL", 1);
  engine.AddCondition(locationField, "OR", "=", "''", 0);
}

}  // namespace

void ExpEngine::CreateStaff() {
  BeginTable("Staff Demographics", "Staff.yef");
  DataAccessTable* staff = AddTable("", TableName("Teachers"), "staff", true);
  schoolYearField_ = SelectOnly(staff, "School_Year", false);
  locationField_ = SelectOnly(staff, "School_Location", false);
  staffKeyField_ = Bind(*this, staff, "Teacher_Code", "StaffKey", kText, true);
  Bind(*this, staff, "Teacher_Name", "StaffFullName", kText);
  Bind(*this, staff, "Last_Name", "StaffLastName", kText);
  Bind(*this, staff, "First_Name", "StaffFirstName", kText);
  Bind(*this, staff, "Middle_Name_Initial", "StaffMiddleName", kText);
  Bind(*this, staff, "Birthdate", "StaffBirthDate", kDate);
  Bind(*this, staff, "Sex_Code", "StaffSex", kText);
  Bind(*this, staff, "Address_1", "StaffAddress1", kText);
  Bind(*this, staff, "Address_2", "StaffAddress2", kText);
  Bind(*this, staff, "City", "StaffCity", kText);
  Bind(*this, staff, "State", "StaffState", kText);
  Bind(*this, staff, "Zip_Code", "StaffZip", kText);
  Bind(*this, staff, "Home_Room", "StaffHRRoomNum", kText);
  BindPhone(*this, staff, "Home_Phone", "StaffHomePhone", "HomePhone", "Home Phone");
  BindPhone(*this, staff, "Office_Phone", "StaffOfficePhone", "OfficePhone", "Office Ph.");
  AddExportFieldEx("Intercom_Number", kText, "StaffIntercom", "Intercom", "Intercom", kStaffField,
                   "NOFORMAT", kColumnNothing, staff, false);
  Bind(*this, staff, "Start_Date", "StaffEnterDate", kDate);

  AddStaffScope(*this, schoolYearField_, locationField_);
  ExportTable("", static_cast<RowFilter>(&ExpEngine::IsStaffIncluded),
              static_cast<KeyGetter>(&ExpEngine::StaffKey));
}

void ExpEngine::CreateStaffContacts() {
  BeginTable("Staff Contacts", "StaffCon.yef");
  DataAccessTable* staff = AddTable("", TableName("Teachers"), "staff", true);
  schoolYearField_ = SelectOnly(staff, "School_Year", false);
  locationField_ = SelectOnly(staff, "School_Location", false);
  staffKeyField_ = Bind(*this, staff, "Teacher_Code", "ConStaffRef", kText, true);
  BindConstant(*this, "SPO", "ConKey");
  BindConstant(*this, "Spouse", "ConRelationship");
  Bind(*this, staff, "Spouse", "ConFullName", kText);
  staffPhoneField_ = BindPhone(*this, staff, "Home_Phone", "ConPhone", "Phone", "Phone");
  Bind(*this, staff, "Address_1", "ConAddress1", kText);
  Bind(*this, staff, "Address_2", "ConAddress2", kText);
  Bind(*this, staff, "City", "ConCity", kText);
  Bind(*this, staff, "State", "ConState", kText);
  Bind(*this, staff, "Zip_Code", "ConZip", kText);

  AddStaffScope(*this, schoolYearField_, locationField_);
  ExportTable("", static_cast<RowFilter>(&ExpEngine::FilterStaffRow),
              static_cast<KeyGetter>(&ExpEngine::StaffKey));
}

XString ExpEngine::StaffKey() { return GetFieldTextClean(staffKeyField_); }

bool ExpEngine::IsStaffIncluded() {
  const XString key = GetFieldTextClean(staffKeyField_);
  if (!key.IsEmpty() && key.Text()[0] == kPlaceholderPrefix) return false;
  if (key.CompareNoCase(kKeepRecordCode) == 0) return false;
  return includedStaff_.BinarySearch(&key) != nullptr;
}

bool ExpEngine::FilterStaffRow() {
  // A contact without a phone number is of no use to the importer.
  if (GetFieldTextClean(staffPhoneField_).IsEmpty()) return false;
  return IsStaffIncluded();
}

void ExpEngine::ResetStaffRefs() {
  staffKeyField_ = nullptr;
  staffPhoneField_ = nullptr;
}
