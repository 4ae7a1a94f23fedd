// The contact exports: mother and father, the three emergency contacts, the
// non-custodial parent and the doctor, all read from the student's own
// Demographics row. The source system has named the parents' columns in
// four families over its versions; the exports name every known column and
// bind whichever the connected database has, so one program reads them all.
// Also the code lookup, the relationship getters, the city-state-zip split
// and the contact row filter.
#include "dataaccess/odbcfield.h"
#include "engine/expengine.h"
#include "foundation/xchar.h"
#include "foundation/xstringpair.h"

namespace {

// Every custom field of a contact is placed on the contact screen.
const char kContactCustomKind[] = "#customcomfield";

struct CustomField {
  const char* key;
  const char* label;
  const char* format;
};

const CustomField kHomePhone = {"HomePhone", "Home Phone", "PHONE"};
const CustomField kWorkPhone = {"WorkPhone", "Work Phone", "PHONE"};
const CustomField kCellPhone = {"CellPhone", "Cell Phone", "PHONE"};
const CustomField kMailTo = {"MailTo", "Mail To", "NOFORMAT"};
const CustomField kWorkPlace = {"WorkPlace", "Work Place", "NOFORMAT"};
const CustomField kEmployer = {"Employer", "Employer", "NOFORMAT"};
const CustomField kEmail = {"Email", "Email", "EMAIL"};
const CustomField kPhone = {"Phone", "Phone", "PHONE"};

YDEWriter::ValueGetter TextGetter() {
  return static_cast<YDEWriter::ValueGetter>(&DataAccessBase::GetText);
}
YDEWriter::ValueGetter PhoneGetter() {
  return static_cast<YDEWriter::ValueGetter>(&DataAccessBase::GetPhoneText);
}
YDEWriter::ValueGetter YesOrBlankGetter() {
  return static_cast<YDEWriter::ValueGetter>(&DataAccessBase::GetYesOrBlank);
}
YDEWriter::ValueGetter Getter(XString (ExpEngine::*getter)()) {
  return static_cast<YDEWriter::ValueGetter>(getter);
}

// An optional column of the source under its header name; null (and nothing
// bound) when the database does not have it.
DataAccessField* Bind(ExpEngine& engine, DataAccessTable* table, const char* column,
                      YDEWriter::ValueGetter getter, const char* header,
                      const CustomField* custom = nullptr) {
  return engine.AddExportFieldEx(column, getter, header, custom ? custom->key : nullptr,
                                 custom ? custom->label : nullptr,
                                 custom ? kContactCustomKind : nullptr,
                                 custom ? custom->format : nullptr, kColumnNothing, table, false);
}

// The same text on every line.
void Constant(ExpEngine& engine, const char* text, const char* header) {
  engine.AddColumn(nullptr, text, nullptr, kColumnDefaultValue);
  engine.AddHeaderField(header);
}

// The parts of a combined city column. "Springfield, IL 62701" splits at
// its first comma and then at the first comma or blank of the rest; any
// other form is read from the right, so a city of several words and a
// state or zip that is missing lose nothing.
bool IsPartBreak(char c) { return c == ' ' || c == ','; }

XString Part(const XString& text, int32_t start, int32_t end) {
  XString part = text.Left(end).Mid(start);
  part.TrimLeft(" ,");
  part.TrimRight(" ,");
  return part;
}

struct Word {
  int32_t start;
  int32_t end;
  int32_t Length() const { return end - start; }
};

// The last word of text before end; empty when there is none.
Word LastWord(const XString& text, int32_t end) {
  while (end > 0 && IsPartBreak(text.Text()[end - 1])) --end;
  int32_t start = end;
  while (start > 0 && !IsPartBreak(text.Text()[start - 1])) --start;
  return {start, end};
}

// Letters and digits (and '-' when dashes is set) with at least one digit.
bool IsCode(const XString& text, Word word, bool dashes) {
  bool digit = false;
  for (int32_t i = word.start; i < word.end; ++i) {
    const char c = text.Text()[i];
    if (XIsDigit(c)) {
      digit = true;
    } else if (!XIsAlpha(c) && !(dashes && c == '-')) {
      return false;
    }
  }
  return digit;
}

bool IsLetters(const XString& text, Word word, bool upperOnly = false) {
  for (int32_t i = word.start; i < word.end; ++i) {
    const char c = text.Text()[i];
    if (upperOnly ? !XIsUpper(c) : !XIsAlpha(c)) return false;
  }
  return word.Length() > 0;
}

bool SplitAtCommaFirst(const XString& text, XString* city, XString* state, XString* zip) {
  const int32_t comma = text.Find(',');
  if (comma >= text.Length()) return false;
  XString rest = text.Mid(comma + 1);
  rest.Trim();
  int32_t stateEnd = rest.Find(',');
  if (stateEnd >= rest.Length()) stateEnd = rest.Find(' ');
  if (stateEnd >= rest.Length()) return false;
  XString cityPart = Part(text, 0, comma);
  XString statePart = Part(rest, 0, stateEnd);
  XString zipPart = Part(rest, stateEnd + 1, rest.Length());
  if (cityPart.IsEmpty() || statePart.IsEmpty() || zipPart.IsEmpty()) return false;
  *city = cityPart;
  *state = statePart;
  *zip = zipPart;
  return true;
}

void SplitFromTheRight(const XString& text, XString* city, XString* state, XString* zip) {
  int32_t cityEnd = text.Length();
  const Word last = LastWord(text, cityEnd);
  if (last.Length() >= 3 && IsCode(text, last, true)) {
    // Two-part codes such as "M5V 3L9" or "SW1A 1AA" stay whole.
    const Word before = LastWord(text, last.start);
    const bool twoParts = last.Length() == 3 && IsCode(text, last, false) && before.Length() >= 2 &&
                          before.Length() <= 4 && IsCode(text, before, false) &&
                          !IsLetters(text, before) && XIsAlpha(text.Text()[before.start]);
    cityEnd = twoParts ? before.start : last.start;
    *zip = Part(text, cityEnd, last.end);
  }
  // Without a zip only a capitalised code after the city is a state: "Rye"
  // and "La Paz" stay cities.
  const Word candidate = LastWord(text, cityEnd);
  const bool hasZip = !zip->IsEmpty();
  const bool afterCity = LastWord(text, candidate.start).Length() > 0;
  if (candidate.Length() >= 2 && candidate.Length() <= 3 && IsLetters(text, candidate, !hasZip) &&
      (hasZip || afterCity)) {
    *state = Part(text, candidate.start, candidate.end);
    cityEnd = candidate.start;
  }
  *city = Part(text, 0, cityEnd);
}

}  // namespace

DataAccessTable* ExpEngine::BeginContactTable(const char* title, const char* dataFileName,
                                              const char* key, const char* type,
                                              bool exitDateRequired) {
  BeginTable(title, dataFileName);
  DataAccessTable* table = AddTable("", TableName("Demographics"), "con", true);
  studentNumberField_ =
      AddExportField("ID_Number", TextGetter(), "ConStdRef", kColumnNothing, table, true);
  AddExportField("Exit_Date", nullptr, nullptr, kColumnNothing, table, exitDateRequired);
  // Read as the student demographics are: a record of the student at
  // another school, or an inactive one, would give a second contact line.
  locationField_ = AddStudentScope(table);
  Constant(*this, key, "ConKey");
  Constant(*this, type, "ConType");
  return table;
}

void ExpEngine::ExportContactTable() {
  ExportTable("", static_cast<RowFilter>(&ExpEngine::FilterContactRow),
              static_cast<KeyGetter>(&ExpEngine::StudentNumber));
}

void ExpEngine::CreateParentContact(bool mother) {
  auto pick = [mother](const char* motherText, const char* fatherText) {
    return mother ? motherText : fatherText;
  };
  DataAccessTable* con = mother ? BeginContactTable("Student's Mother Contact Information",
                                                    "StuMother.yef", "MOT", "Family", false)
                                : BeginContactTable("Student's Father Contact Information",
                                                    "StuFather.yef", "FAT", "Family", true);

  // The Mother_... / Father_... family.
  relationshipField_ = Bind(
      *this, con, pick("Mother_Relationship", "Father_Relationship"),
      Getter(mother ? &ExpEngine::LookupMotherRelationship : &ExpEngine::LookupFatherRelationship),
      "ConRelationship");
  lastNameField_ =
      Bind(*this, con, pick("Mother_Last_Name", "Father_Last_Name"), TextGetter(), "ConLastName");
  firstNameField_ = Bind(*this, con, pick("Mother_First_Name", "Father_First_Name"), TextGetter(),
                         "ConFirstName");
  Bind(*this, con, pick("Mother_Title", "Father_Title"), TextGetter(), "ConSalutation");
  DataAccessField* address1 =
      Bind(*this, con, pick("Mother_Address_1", "Father_Address_1"), TextGetter(), "ConAddress1");
  if (mother) address1Field_ = address1;
  Bind(*this, con, pick("Mother_Address_2", "Father_Address_2"), TextGetter(), "ConAddress2");
  Bind(*this, con, pick("Mother_City", "Father_City"), TextGetter(), "ConCity");
  Bind(*this, con, pick("Mother_Province", "Father_Province"), TextGetter(), "ConState");
  Bind(*this, con, pick("Mother_Country", "Father_Country"), TextGetter(), "ConCountry");
  Bind(*this, con, pick("Mother_Postal_Code", "Father_Postal_Code"), TextGetter(), "ConZip");
  Bind(*this, con, pick("Mother_Home_Phone", "Father_Home_Phone"), PhoneGetter(), "ConHomePhone",
       &kHomePhone);
  Bind(*this, con, pick("Mother_Work_Phone", "Father_Work_Phone"), PhoneGetter(), "ConWorkPhone",
       &kWorkPhone);
  Bind(*this, con, pick("Mother_Custody_YN", "Father_Custody_YN"), YesOrBlankGetter(),
       "ConHasCustody");
  Bind(*this, con, "Mail_To_Name", TextGetter(), "ConMailTo", &kMailTo);
  if (mother) {
    const CustomField workPhone33 = {"WorkPhone33", "Work Phone 2", "PHONE"};
    const CustomField workPhone35 = {"WorkPhone35", "Work Phone 3", "PHONE"};
    Bind(*this, con, "Wrk_Phone_33", PhoneGetter(), "ConWorkPhone33", &workPhone33);
    Bind(*this, con, "Wrk_Phone_35", PhoneGetter(), "ConWorkPhone35", &workPhone35);
  } else {
    const CustomField workPhone2 = {"WorkPhone2", "Work Phone 2", "PHONE"};
    Bind(*this, con, "Wrk_Phone", PhoneGetter(), "ConWorkPhone2", &workPhone2);
  }

  // The Parent_1_... / Parent_2_... family. Without a coded relationship
  // the parent still gets one.
  if (!relationshipField_) {
    relationshipField_ =
        Bind(*this, con, pick("Parent_Relationship_Code", "Parent_2_Relationship_Code"),
             Getter(mother ? &ExpEngine::LookupParentRelationship
                           : &ExpEngine::LookupParent2Relationship),
             "ConRelationship");
    if (!relationshipField_) Constant(*this, "Parent", "ConRelationship");
  }
  fullNameField_ =
      Bind(*this, con, pick("Parent_1_Name", "Parent_2_Name"), TextGetter(), "ConFullName");
  // The mother's street stays single: Parent_1_Address only stands in for a
  // missing Mother_Address_1.
  if (!mother || !address1Field_) {
    address1 =
        Bind(*this, con, pick("Parent_1_Address", "Parent_2_Address"), TextGetter(), "ConAddress1");
    if (mother) address1Field_ = address1;
  }
  const char* cityStateZip = pick("Parent_1_City_St_Zip", "Parent_2_City_St_Zip");
  cityStateZipField_ =
      Bind(*this, con, cityStateZip, Getter(&ExpEngine::SplitCityStateZip), "ConCity");
  Bind(*this, con, cityStateZip, Getter(&ExpEngine::SplitState), "ConState");
  Bind(*this, con, cityStateZip, Getter(&ExpEngine::SplitZip), "ConZip");
  Bind(*this, con, pick("Parent_1_Phone", "Parent_2_Phone"), PhoneGetter(), "ConHomePhone",
       &kHomePhone);
  Bind(*this, con, pick("Parent_1_Cel_Phone", "Parent_2_Cel_Phone"), PhoneGetter(), "ConCellPhone",
       &kCellPhone);
  Bind(*this, con, pick("Parent_1_Work_Phone", "Parent_2_Work_Phone"), PhoneGetter(),
       "ConWorkPhone", &kWorkPhone);
  // Some sources keep a flag here, others the name of the firm that the
  // other families' workplace columns carry.
  Bind(*this, con, pick("Parent_1_Work_Place", "Parent_2_Work_Place"),
       static_cast<YDEWriter::ValueGetter>(&DataAccessBase::GetYesOrBlankOrText), "ConWorkPlace",
       &kWorkPlace);

  // The Female_H_H_... / Male_H_H_... family.
  if (!relationshipField_) {
    relationshipField_ = Bind(*this, con, pick("Female_H_H_Rel", "Male_H_H_Rel"),
                              Getter(mother ? &ExpEngine::LookupFemaleHeadRelationship
                                            : &ExpEngine::LookupMaleHeadRelationship),
                              "ConRelationship");
  }
  if (!fullNameField_) {
    fullNameField_ =
        Bind(*this, con, pick("Female_H_H_Name", "Male_H_H_Name"), TextGetter(), "ConFullName");
  }
  Bind(*this, con, pick("Female_H_H_Workplace", "Male_H_H_Workplace"), TextGetter(), "ConWorkPlace",
       &kWorkPlace);
  Bind(*this, con, pick("Female_Wrk_Phone", "Male_Wrk_Phone"),
       mother ? PhoneGetter() : TextGetter(), "ConWorkPhone", &kWorkPhone);

  // The Mothers_... / Fathers_... family.
  if (DataAccessField* name =
          Bind(*this, con, pick("Mothers_Name", "Fathers_Name"), TextGetter(), "ConFullName")) {
    fullNameField_ = name;
  }
  Bind(*this, con, pick("Mothers_Phone", "Fathers_Phone"), PhoneGetter(), "ConHomePhone",
       &kHomePhone);
  Bind(*this, con, pick("Mothers_Employer", "Fathers_Employer"), TextGetter(), "ConEmployer",
       &kEmployer);
  Bind(*this, con, pick("Mothers_Work_Phone", "Fathers_Work_Phone"), PhoneGetter(), "ConWorkPhone",
       &kWorkPhone);
  Bind(*this, con, pick("Mothers_Cell_Phone", "Fathers_Cell_Phone"), PhoneGetter(), "ConCellPhone",
       &kCellPhone);
  Bind(*this, con, pick("Mothers_Email", "Fathers_Email"), TextGetter(), "ConEmail", &kEmail);

  ExportContactTable();
}

void ExpEngine::CreateStudentMother() { CreateParentContact(true); }

void ExpEngine::CreateStudentFather() { CreateParentContact(false); }

void ExpEngine::CreateStudentEmergencyContact() {
  DataAccessTable* con = BeginContactTable("Student's Primary Emergency Contact Information",
                                           "StuConEmerg.yef", "EMG", "Emergency", true);
  if (!Bind(*this, con, "Emergency_Relationship", Getter(&ExpEngine::EmergencyRelationship),
            "ConRelationship")) {
    Constant(*this, "Emergency", "ConRelationship");
  }
  // One name column at most: the first of the three that exists.
  fullNameField_ = Bind(*this, con, "Emergency_Name", TextGetter(), "ConFullName");
  if (!fullNameField_)
    fullNameField_ = Bind(*this, con, "Emergency_Contact", TextGetter(), "ConFullName");
  if (!fullNameField_)
    fullNameField_ = Bind(*this, con, "Emerg_Contact", TextGetter(), "ConFullName");
  Bind(*this, con, "Emergency_Phone", PhoneGetter(), "ConPhone", &kPhone);
  Bind(*this, con, "Emerg_Phone", PhoneGetter(), "ConPhone", &kPhone);
  const CustomField cellPhone = {"Emg1CellPhone", "Cell Phone", "PHONE"};
  Bind(*this, con, "Emer_PhoneCell", PhoneGetter(), "ConEmg1CellPhone", &cellPhone);
  ExportContactTable();
}

void ExpEngine::CreateStudentEmergencyContact1() {
  DataAccessTable* con = BeginContactTable("Student's First Emergency Contact Information",
                                           "StuConEmerg1.yef", "EMG1", "Emergency", true);
  Bind(*this, con, "Emergency_Relationship_1", Getter(&ExpEngine::EmergencyRelationship),
       "ConRelationship");
  fullNameField_ = Bind(*this, con, "Emerg_Contact_1", TextGetter(), "ConFullName");
  Bind(*this, con, "Emerg_Phone_1", PhoneGetter(), "ConPhone", &kPhone);
  ExportContactTable();
}

void ExpEngine::CreateStudentEmergencyContact2() {
  DataAccessTable* con = BeginContactTable("Student's Secondary Emergency Contact Information",
                                           "StuConEmerg2.yef", "EMG2", "Emergency", true);
  Bind(*this, con, "Emergency_Relationship_2", Getter(&ExpEngine::EmergencyRelationship),
       "ConRelationship");
  // Every name column that exists is written; the filter tests the last.
  auto name = [this, con](const char* column) {
    if (DataAccessField* field = Bind(*this, con, column, TextGetter(), "ConFullName")) {
      fullNameField_ = field;
    }
  };
  const CustomField cellPhone = {"Emg2CellPhone", "Cell Phone", "PHONE"};
  name("Emergency_Name_2");
  Bind(*this, con, "Emergency_Phone_2", PhoneGetter(), "ConPhone", &kPhone);
  name("Emer_Contact2");
  Bind(*this, con, "Emer_Phone2", PhoneGetter(), "ConPhone", &kPhone);
  Bind(*this, con, "Emer_PhoneCell2", PhoneGetter(), "ConEmg2CellPhone", &cellPhone);
  name("Emerg_Contact_2");
  Bind(*this, con, "Emerg_Phone_2", PhoneGetter(), "ConPhone", &kPhone);
  ExportContactTable();
}

void ExpEngine::CreateStudentNonCustodialContact() {
  DataAccessTable* con = BeginContactTable("Student's Non Cust Contact Information",
                                           "StuConNonCust.yef", "NCUST", "Other", true);
  Constant(*this, "Parent", "ConRelationship");
  fullNameField_ = Bind(*this, con, "Non_Cust_Parent_Name", TextGetter(), "ConFullName");
  Bind(*this, con, "Non_Cust_Parent_Mail", TextGetter(), "ConMailAddress1");
  Bind(*this, con, "Non_Cust_Parent_Address", TextGetter(), "ConAddress1");
  cityStateZipField_ = Bind(*this, con, "Non_Cust_Parent_CityStZip",
                            Getter(&ExpEngine::SplitCityStateZip), "ConCity");
  Bind(*this, con, "Non_Cust_Parent_CityStZip", Getter(&ExpEngine::SplitState), "ConState");
  Bind(*this, con, "Non_Cust_Parent_CityStZip", Getter(&ExpEngine::SplitZip), "ConZip");
  Bind(*this, con, "Non_Cust_Parent_Phone", PhoneGetter(), "ConPhone", &kPhone);
  ExportContactTable();
}

void ExpEngine::CreateStudentDoctor() {
  DataAccessTable* con = BeginContactTable("Student's Doctor Contact Information",
                                           "StudentDoctor.yef", "DOC", "Family", true);
  Constant(*this, "Doctor", "ConRelationship");
  Constant(*this, "Y", "ConDontCall");
  fullNameField_ = Bind(*this, con, "Doctor_Name", TextGetter(), "ConFullName");
  Bind(*this, con, "Doctor_Phone", PhoneGetter(), "ConPhone", &kPhone);
  ExportContactTable();
}

void ExpEngine::ResetContactRefs() {
  relationshipField_ = nullptr;
  fullNameField_ = nullptr;
  firstNameField_ = nullptr;
  lastNameField_ = nullptr;
  address1Field_ = nullptr;
  cityStateZipField_ = nullptr;
}

XString ExpEngine::LookupCode(DataAccessField* field, const XString& codeName) {
  const XString key = codeName + GetFieldTextClean(field);
  const void* entry = codes_.BinarySearch(&key);
  if (entry == nullptr) return XString();
  return static_cast<const XStringPair*>(static_cast<const XString*>(entry))->value;
}

XString ExpEngine::LookupParentRelationship() {
  return LookupCode(relationshipField_, "Parent_Relationship_Code");
}

XString ExpEngine::LookupParent2Relationship() {
  return LookupCode(relationshipField_, "Parent_2_Relationship_Code");
}

XString ExpEngine::LookupFatherRelationship() {
  return LookupCode(relationshipField_, "Father_Relationship");
}

XString ExpEngine::LookupMotherRelationship() {
  return LookupCode(relationshipField_, "Mother_Relationship");
}

XString ExpEngine::LookupFemaleHeadRelationship() {
  return LookupCode(relationshipField_, "Female_H_H_Relationship");
}

XString ExpEngine::LookupMaleHeadRelationship() {
  return LookupCode(relationshipField_, "Male_H_H_Relationship");
}

XString ExpEngine::SplitCityStateZip() {
  // Line breaks would end the data line inside a part.
  const XString text = GetFieldTextOneLine(cityStateZipField_);
  splitCity_ = "";
  splitState_ = "";
  splitZip_ = "";
  if (text.IsEmpty()) return splitCity_;
  if (!SplitAtCommaFirst(text, &splitCity_, &splitState_, &splitZip_)) {
    SplitFromTheRight(text, &splitCity_, &splitState_, &splitZip_);
  }
  return splitCity_;
}

XString ExpEngine::SplitState() { return splitState_; }

XString ExpEngine::SplitZip() { return splitZip_; }

bool ExpEngine::FilterContactRow() {
  if (!IsStudentIncluded()) return false;
  XString name;
  if (firstNameField_) name += GetFieldTextClean(firstNameField_);
  if (lastNameField_) name += GetFieldTextClean(lastNameField_);
  // An empty full-name column leaves the first and last name to decide: a
  // source with both kinds of column often fills only one of them.
  if (fullNameField_) {
    const XString full = GetFieldTextClean(fullNameField_);
    if (!full.IsEmpty()) return true;
  }
  return !name.IsEmpty();
}

XString ExpEngine::EmergencyRelationship() {
  const XString text = GetText();
  if (text.IsEmpty()) return "Emergency";
  return text;
}
