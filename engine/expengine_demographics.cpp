// The student records of Demographics: the demographics table with its
// address, code and locker getters, and the special-education table. The
// source system has named several columns differently over its versions, so
// each export names every known variant and binds the ones the connected
// database has.
#include "engine/expengine.h"

#include "dataaccess/dataaccesstable.h"
#include "dataaccess/odbcfield.h"
#include "writer/qelexpheader.h"
#include "writer/texthelpers.h"

namespace {

typedef YDEWriter::ValueGetter ValueGetter;
// A pointer to a field member of the engine. It lets a binding row name the member that is to
// remember its column, before an engine object is involved; bind applies it with this->*.
typedef DataAccessField* ExpEngine::*FieldRef;

const char kComField[] = "#customcomfield";
const char kSchoolField[] = "#customschoolfield";
const char kNoFormat[] = "NOFORMAT";

// One output column of a student table. A custom key of null registers no
// custom field; a target of null remembers nothing.
struct Binding {
  // The column name in the source table. Two rows may name the same column, as State_Province does
  // for the home and the mailing address; each then has its own getter, header and target.
  const char* column;
  // Null, together with header, in rows that write no value of their own. Such a row exists for
  // its target, which the getter of another row reads: Physical_Zip fills zipField_ for
  // AddressStateZip.
  ValueGetter getter;
  const char* header;
  const char* customKey;
  const char* customLabel;
  const char* customKind;
  const char* customFormat;
  FieldRef target;
  // A later name of the same field: bound only while the target is null.
  bool alternative;
  // Handed on to AddExportColumn. In the two tables below only ID_Number sets it, as the row key
  // depends on that column; the others may be absent from the connected database.
  bool required;
};

ValueGetter TextOf() { return static_cast<ValueGetter>(&DataAccessBase::GetText); }
ValueGetter DateOf() { return static_cast<ValueGetter>(&DataAccessBase::GetDateText); }
ValueGetter YesNoOf() { return static_cast<ValueGetter>(&DataAccessBase::GetYesNo); }
ValueGetter PhoneOf() { return static_cast<ValueGetter>(&DataAccessBase::GetPhoneText); }
// Casts a getter of the engine itself to the type that the column calls take. The result may be
// called only on an object that is an ExpEngine, which holds for the exports in this file because
// they pass it to their own writer.
ValueGetter Own(XString (ExpEngine::*getter)()) { return static_cast<ValueGetter>(getter); }

// True when one of the fields has a non-empty text; stops at the first.
bool AnyText(ExpEngine& engine, DataAccessField* first, DataAccessField* second,
             DataAccessField* third) {
  // Any of the three may be null, since an optional column that the database lacks leaves its
  // member null. Null counts as empty here, so callers pass their members unchecked.
  DataAccessField* const fields[] = {first, second, third};
  for (DataAccessField* field : fields) {
    if (field && !engine.IsFieldTextEmpty(field)) return true;
  }
  return false;
}

}  // namespace

// Binds the columns of the student table in output order, then runs the export. The order is
// kHead, the locker and combination columns, then kTail; moving a row moves its column in the data
// file and its name in the header entry alike. The members filled on the way are what the address,
// code, locker and note getters read for each row, so everything has to be bound before
// ExportTable.
void ExpEngine::CreateStudentDemographics() {
  BeginTable("Student Demographics", "Students.yef");
  DataAccessTable* students = AddTable("", TableName("Demographics"), "stu", true);
  locationField_ = AddStudentScope(students);

  // A row marked alternative has to come after the first name of the same field and needs a
  // target, because bind looks at that target to decide. Physical_City and Permanent_City both
  // write StdCity through cityField_, so a database with both columns gets one StdCity, from
  // Physical_City.
  const Binding kHead[] = {
      {"ID_Number", TextOf(), "StdKey", nullptr, nullptr, nullptr, nullptr,
       &ExpEngine::studentNumberField_, false, true},
      {"Student_Last_Name", TextOf(), "StdLastName", nullptr, nullptr, nullptr, nullptr, nullptr,
       false, false},
      {"Student_First_Name", TextOf(), "StdFirstName", nullptr, nullptr, nullptr, nullptr, nullptr,
       false, false},
      {"Student_Middle_Name", TextOf(), "StdMiddleName", nullptr, nullptr, nullptr, nullptr,
       nullptr, false, false},
      {"Name_Suffix", TextOf(), "StdSuffix", "Suffix", "Suffix", kComField, kNoFormat, nullptr,
       false, false},
      {"Sex", TextOf(), "StdSex", nullptr, nullptr, nullptr, nullptr, nullptr, false, false},
      {"Birth_Date", DateOf(), "StdBirthDate", nullptr, nullptr, nullptr, nullptr, nullptr, false,
       false},
      {"Physical_Street", TextOf(), "StdAddress1", nullptr, nullptr, nullptr, nullptr,
       &ExpEngine::streetField_, false, false},
      {"Permanent_Mailing_Address_1", TextOf(), "StdPermMailAddress1", "PermMailAddress1",
       "Perm Mail Address(1)", kComField, kNoFormat, &ExpEngine::permanentLine1Field_, false,
       false},
      {"Permanent_Mailing_Address_2", TextOf(), "StdPermMailAddress2", "PermMailAddress2",
       "Perm Mail Address(2)", kComField, kNoFormat, &ExpEngine::permanentLine2Field_, false,
       false},
      {"Physical_City", Own(&ExpEngine::AddressCity), "StdCity", nullptr, nullptr, nullptr, nullptr,
       &ExpEngine::cityField_, false, false},
      {"Permanent_City", Own(&ExpEngine::AddressCity), "StdCity", nullptr, nullptr, nullptr,
       nullptr, &ExpEngine::cityField_, true, false},
      {"State_Province", Own(&ExpEngine::AddressStateZip), "StdState", nullptr, nullptr, nullptr,
       nullptr, &ExpEngine::stateField_, false, false},
      {"Permanent_Province", Own(&ExpEngine::AddressStateZip), "StdState", nullptr, nullptr,
       nullptr, nullptr, &ExpEngine::stateField_, true, false},
      {"Physical_Zip", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &ExpEngine::zipField_,
       false, false},
      {"Permanent_Postal_Code", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
       &ExpEngine::zipField_, true, false},
      {"Permanent_Country", Own(&ExpEngine::AddressCountry), "StdCountry", nullptr, nullptr,
       nullptr, nullptr, &ExpEngine::countryField_, false, false},
      {"County_Code", Own(&ExpEngine::AddressCounty), "StdCounty", "County", "County", kComField,
       kNoFormat, &ExpEngine::countyField_, false, false},
      {"House_Number", Own(&ExpEngine::MailingAddress), "StdMailAddress1", nullptr, nullptr,
       nullptr, nullptr, &ExpEngine::houseNumberField_, false, false},
      {"Street_Direction", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
       &ExpEngine::streetDirectionField_, false, false},
      {"Street_Name_Po_Box", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
       &ExpEngine::streetNameField_, false, false},
      {"City", TextOf(), "StdMailCity", nullptr, nullptr, nullptr, nullptr, nullptr, false, false},
      {"State_Province", Own(&ExpEngine::MailingStateZip), "StdMailState", nullptr, nullptr,
       nullptr, nullptr, &ExpEngine::mailStateField_, false, false},
      {"Zip_Code_Postal_Code", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
       &ExpEngine::mailZipField_, false, false},
      {"Permanent_Country", Own(&ExpEngine::MailingCountry), "StdMailCountry", nullptr, nullptr,
       nullptr, nullptr, &ExpEngine::mailCountryField_, false, false},
      {"Mailing_Name2", TextOf(), "StdMailName2", "MailName2", "Sec. Mail Name", kComField,
       kNoFormat, nullptr, false, false},
      {"Mailing_Address2", TextOf(), "StdMail2Address", "Mail2Address", "2nd Mail Address",
       kComField, kNoFormat, nullptr, false, false},
      {"Mailing_CityStateZip2", TextOf(), "StdCityStateZip", "CityStateZip",
       "Sec. Mail City/State/Zip", kComField, kNoFormat, nullptr, false, false},
      {"Grade_Year", TextOf(), "StdGradeLevel", nullptr, nullptr, nullptr, nullptr, nullptr, false,
       false},
      {"Home_Room", TextOf(), "StdHRRoomNum", nullptr, nullptr, nullptr, nullptr, nullptr, false,
       false},
      {"HR_Teacher", TextOf(), "StdHRStaffRef", nullptr, nullptr, nullptr, nullptr, nullptr, false,
       false},
      {"Counselor", TextOf(), "StdCounselorRef", nullptr, nullptr, nullptr, nullptr, nullptr, false,
       false},
      {"Home_Phone", PhoneOf(), "StdHomePhone", "HomePhone", "Home Phone", kComField, "PHONE",
       nullptr, false, false},
      {"Student_Email", TextOf(), "StdEmail", "Email", "Email", kComField, "email", nullptr, false,
       false},
      {"Family_Email", TextOf(), "StdFamEmail", "FamEmail", "Fam. Email", kComField, "email",
       nullptr, false, false},
      {"Bus_Route_AM", TextOf(), "StdBusIn", nullptr, nullptr, nullptr, nullptr, nullptr, false,
       false},
      {"Bus_Route", TextOf(), "StdBusRoute", "BusRoute", "Bus Route", kSchoolField, kNoFormat,
       nullptr, false, false},
      {"Bus_Route_PM", TextOf(), "StdBusOut", nullptr, nullptr, nullptr, nullptr, nullptr, false,
       false},
      {"School_Location", TextOf(), "StdSchoolLocation", "SchoolLocation", "School Location",
       kSchoolField, kNoFormat, nullptr, false, false},
      {"Ethnic_Code", Own(&ExpEngine::EthnicDescription), "StdEthnicity", "Ethnicity", "Ethnicity",
       kComField, kNoFormat, &ExpEngine::ethnicCodeField_, false, false},
      {"Prk_Permt", TextOf(), "StdParkSpot", nullptr, nullptr, nullptr, nullptr, nullptr, false,
       false},
      {"Lic_Num", TextOf(), "StdLicPlate", nullptr, nullptr, nullptr, nullptr, nullptr, false,
       false},
  };
  // Held apart from kHead because the locker and combination columns, which are not bound through
  // a Binding, are written between the two groups.
  const Binding kTail[] = {
      {"Sport_Team", TextOf(), "StdSportTeam", "SportTeam", "Sports Team", kSchoolField, kNoFormat,
       nullptr, false, false},
      {"Personal_Health_Care_Number", TextOf(), "StdHealthNum", "HealthNum", "Health Number",
       "#custommedfield", kNoFormat, nullptr, false, false},
      {"Notes", Own(&ExpEngine::NoteText), "StdNote", nullptr, nullptr, nullptr, nullptr,
       &ExpEngine::notesField_, false, false},
      {"Entry_Date", DateOf(), "StdEnterDate", nullptr, nullptr, nullptr, nullptr, nullptr, false,
       false},
      {"Entry_Code", Own(&ExpEngine::EntryCodeDescription), "StdEntryCode", "EntryCode",
       "Entry Code", kSchoolField, kNoFormat, &ExpEngine::entryCodeField_, false, false},
      {"Exit_Date", DateOf(), "StdLeaveDate", nullptr, nullptr, nullptr, nullptr, nullptr, false,
       false},
      {"Exit_Code", Own(&ExpEngine::ExitCodeDescription), "StdExitCode", "ExitCode", "Exit Code",
       kSchoolField, kNoFormat, &ExpEngine::exitCodeField_, false, false},
      {"Current_Year_Active", TextOf(), "StdCurrentYearActive", "CurrentYearActive",
       "Current Year Active", kSchoolField, kNoFormat, nullptr, false, false},
      {"Next_Year_Active", TextOf(), "NextYearActive", "NextYearActive", "Next Year Active",
       kSchoolField, kNoFormat, nullptr, false, false},
      {"Email", TextOf(), "StdEmail", "Email", "Email", kComField, "email", nullptr, false, false},
      {"Custody_Comments", TextOf(), "StdLegalAlert", nullptr, nullptr, nullptr, nullptr, nullptr,
       false, false},
  };
  // Adds one row of the tables to the export and stores the resulting field in its target. It
  // captures the table pointer by value and works on this engine's members.
  auto bind = [this, students](const Binding& b) {
    // With only Permanent_City in the database, the Physical_City row leaves cityField_ null and
    // the alternative is bound. A row that is not an alternative skips this test and overwrites
    // its target, even with null, so a pointer left from earlier cannot pass for a found column.
    if (b.alternative && this->*b.target) return;
    DataAccessField* field =
        AddExportColumn(b.column, b.getter, b.header, b.customKey, b.customLabel, b.customKind,
                        b.customFormat, kColumnNothing, students, b.required);
    // Applying a null pointer to member is undefined, so rows without a target must not reach the
    // assignment.
    if (b.target) this->*b.target = field;
  };
  for (const Binding& b : kHead) bind(b);

  // The locker and combination columns have had several names; the getter
  // joins whichever of them the database has.
  const char* const kLockers[] = {"Locker", "Locker_No", "Locker_Number"};
  // The column has no source field of its own: its value comes from the getter alone, which reads
  // lockerFields_. It is therefore added whichever of the three names exist. This call takes no
  // header name, so AddHeaderField has to follow at once to keep names and columns in step.
  AddColumn(nullptr, "", Own(&ExpEngine::LockerNumber), kColumnDefaultValue);
  AddHeaderField("StdLocker");
  // The names are optional, and each slot is assigned on every run. A further name needs a larger
  // limit here and a larger lockerFields_ array; LockerNumber walks the whole array and follows by
  // itself.
  for (int i = 0; i < 3; ++i) lockerFields_[i] = AddField(students, kLockers[i], false);
  const char* const kCombos[] = {"Locker_Comb", "Locker_Combo"};
  // Built like the locker column: no field of its own, the header name added separately, and the
  // getter reading comboFields_.
  AddColumn(nullptr, "", Own(&ExpEngine::LockerCombination), kColumnDefaultValue);
  AddHeaderField("StdCombo");
  for (int i = 0; i < 2; ++i) comboFields_[i] = AddField(students, kCombos[i], false);

  for (const Binding& b : kTail) bind(b);
  // IsStudentIncluded chooses the rows and StudentNumber gives the key by which rows of the same
  // student are recognised, as CourseKey does for courses.
  ExportTable("", static_cast<RowFilter>(&ExpEngine::IsStudentIncluded),
              static_cast<KeyGetter>(&ExpEngine::StudentNumber));
}

// Writes the special-education columns of the same source table to a data file of their own. A
// database without Special_Ed_YN is no error: the export is skipped with a log entry.
void ExpEngine::CreateStudentSpecialEducation() {
  const XString specialEd("Special_Ed_YN");
  // Probed before BeginTable, so that a skipped export has not yet started a table or a header
  // entry that would have to be undone.
  if (!ExistsForQuery(TableName("Demographics"), &specialEd)) {
    Log(5, "ExpEngine::CreateStudentSpecialEducation",
        "Required Special Education field does not exist, skipping.");
    return;
  }
  BeginTable("Student Demographics: Special Education", "SpecialEducation.yef");
  DataAccessTable* students = AddTable("", TableName("Demographics"), "stu", true);
  // Bound again for this table, since the field of the demographics export belongs to another
  // query. StudentNumber serves as the key getter of both exports.
  studentNumberField_ =
      AddExportField("ID_Number", TextOf(), "StdKey", kColumnNothing, students, true);
  // Not required, although the export is pointless without it: a failed binding then comes back as
  // null and is handled below instead of ending the run.
  specialEdField_ =
      AddExportField("Special_Ed_YN", YesNoOf(), "StdIsESE", kColumnNothing, students, false);
  if (!specialEdField_) {
    // The column passed the probe but could not be bound. The entry loses
    // its names, so the header file lists no table whose data file this
    // run did not write.
    if (CurrentHeader()) CurrentHeader()->DeleteFields();
    // The table was already begun, so it has to be finished on this path too, where ExportTable is
    // not reached.
    FinishTable();
    return;
  }
  // The remaining columns are optional and their fields are not remembered, because no getter or
  // filter here needs them; a missing one merely leaves out its column.
  AddExportFieldEx("Spec_Ed_Prog_Participant", TextOf(), "StdESEProgPart", "ESEProgPart",
                   "ESE Participation", kComField, kNoFormat, kColumnNothing, students, false);
  AddExportFieldEx("Spec_Ed_Prog_Type", TextOf(), "StdESEProgType", "ESEProgType", "ESE Prog. Type",
                   kComField, kNoFormat, kColumnNothing, students, false);
  AddExportFieldEx("Spec_Ed_Referral_YN", YesNoOf(), "StdESEReferral", "ESEReferral",
                   "ESE Referral", kComField, kNoFormat, kColumnNothing, students, false);
  AddExportFieldEx("Spec_Ed_Transportation_YN", YesNoOf(), "StdESETransportation",
                   "ESETransportation", "ESE Transport", kComField, kNoFormat, kColumnNothing,
                   students, false);
  locationField_ = AddStudentScope(students);
  ExportTable("", static_cast<RowFilter>(&ExpEngine::FilterSpecialEducationRow),
              static_cast<KeyGetter>(&ExpEngine::StudentNumber));
}

// Clears the field members that the getters in this file read, so that none keeps pointing at a
// field of a finished table. A new member used as a binding target belongs in this list as well.
// studentNumberField_ and locationField_, which both exports set, are not cleared here.
void ExpEngine::ResetDemographicsRefs() {
  streetField_ = nullptr;
  permanentLine1Field_ = nullptr;
  permanentLine2Field_ = nullptr;
  cityField_ = nullptr;
  stateField_ = nullptr;
  zipField_ = nullptr;
  countryField_ = nullptr;
  countyField_ = nullptr;
  houseNumberField_ = nullptr;
  streetDirectionField_ = nullptr;
  streetNameField_ = nullptr;
  mailStateField_ = nullptr;
  mailZipField_ = nullptr;
  mailCountryField_ = nullptr;
  ethnicCodeField_ = nullptr;
  // The loop variable is a reference to the pointer; a plain copy would leave the array slots
  // unchanged.
  for (DataAccessField*& field : lockerFields_) field = nullptr;
  for (DataAccessField*& field : comboFields_) field = nullptr;
  notesField_ = nullptr;
  entryCodeField_ = nullptr;
  exitCodeField_ = nullptr;
  specialEdField_ = nullptr;
}

// The home city is given only when the street or one of the two permanent mailing lines has text.
// A student with a city but none of these three gets an empty value, not a fragment of an address.
// The state, country and county getters apply the same condition.
XString ExpEngine::AddressCity() {
  if (!AnyText(*this, streetField_, permanentLine1Field_, permanentLine2Field_)) return XString();
  return GetFieldTextClean(cityField_);
}

// State and zip share the StdState column, as the zip has no column of its own: "OR" and "97301"
// give "OR, 97301".
XString ExpEngine::AddressStateZip() {
  if (!AnyText(*this, streetField_, permanentLine1Field_, permanentLine2Field_)) return XString();
  return JoinNonEmpty(GetFieldTextClean(stateField_), ", ", GetFieldTextClean(zipField_));
}

XString ExpEngine::AddressCountry() {
  if (!AnyText(*this, streetField_, permanentLine1Field_, permanentLine2Field_)) return XString();
  return GetFieldTextClean(countryField_);
}

// Under the same address condition, the county code goes through LookupCode instead of being
// written as it stands.
XString ExpEngine::AddressCounty() {
  if (!AnyText(*this, streetField_, permanentLine1Field_, permanentLine2Field_)) return XString();
  return LookupCode(countyField_, "County_Code");
}

// Joins house number, direction and street name with single blanks. "12", "N" and "Main St" give
// "12 N Main St"; without a direction the result is "12 Main St", because each blank is added
// along with its part. No address test is needed, since with all three parts empty the line is
// empty too.
XString ExpEngine::MailingAddress() {
  XString line;
  const XString house = GetFieldTextClean(houseNumberField_);
  if (!house.IsEmpty()) line += house + " ";
  const XString direction = GetFieldTextClean(streetDirectionField_);
  if (!direction.IsEmpty()) line += direction + " ";
  line += GetFieldTextClean(streetNameField_);
  return line;
}

// The mailing counterpart of AddressStateZip. It depends on the three parts of MailingAddress, not
// on the home address, so a student can have one address without the other.
XString ExpEngine::MailingStateZip() {
  if (!AnyText(*this, houseNumberField_, streetDirectionField_, streetNameField_)) {
    return XString();
  }
  return JoinNonEmpty(GetFieldTextClean(mailStateField_), ", ", GetFieldTextClean(mailZipField_));
}

// Reads the same source column as AddressCountry, Permanent_Country, but through its own member
// and under the mailing condition.
XString ExpEngine::MailingCountry() {
  if (!AnyText(*this, houseNumberField_, streetDirectionField_, streetNameField_)) {
    return XString();
  }
  return GetFieldTextClean(mailCountryField_);
}

XString ExpEngine::EthnicDescription() { return LookupCode(ethnicCodeField_, "Ethnic_Code"); }

XString ExpEngine::EntryCodeDescription() { return LookupCode(entryCodeField_, "Entry_Code"); }

XString ExpEngine::ExitCodeDescription() { return LookupCode(exitCodeField_, "Exit_Code"); }

// Joins the texts in the order of kLockers. Values are not compared, so "12" in both Locker and
// Locker_No gives "12, 12".
XString ExpEngine::LockerNumber() {
  XString joined;
  for (DataAccessField* field : lockerFields_) {
    joined = JoinNonEmpty(joined, ", ", GetFieldTextClean(field));
  }
  return joined;
}

XString ExpEngine::LockerCombination() {
  XString joined;
  for (DataAccessField* field : comboFields_) {
    joined = JoinNonEmpty(joined, ", ", GetFieldTextClean(field));
  }
  return joined;
}

// Keeps a note on one line, since a line break ends a record in the data file. Each CR and each LF
// becomes one blank, so a CR LF pair leaves two. Without a Notes column the value is empty.
XString ExpEngine::NoteText() {
  if (!notesField_) return XString();
  XString text = GetFieldTextClean(notesField_);
  text.Trim();
  // Taken after Trim, which may change the text and its buffer. The replacement is one character
  // for one, so it can be done in place and the length stays the same.
  char* data = text.Data();
  for (int32_t i = 0; i < text.Length(); ++i) {
    if (data[i] == '\r' || data[i] == '\n') data[i] = ' ';
  }
  return text;
}

// Tests that the column is bound, not what it holds: included students whose Special_Ed_YN says no
// are written too, with that value in StdIsESE.
bool ExpEngine::FilterSpecialEducationRow() {
  return IsStudentIncluded() && specialEdField_ != nullptr;
}
