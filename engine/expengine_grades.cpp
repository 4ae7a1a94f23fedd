// Grades: the school's grade types and their bins (one bin per term
// number), the comment codes, one grade table per bin built from the
// numbered grade columns of the schedule, and the list of terms.
#include "engine/expengine.h"

#include <vector>

#include "dataaccess/odbcfield.h"
#include "engine/xstringitem.h"
#include "foundation/xchar.h"
#include "foundation/xstringpair.h"

namespace {

const char kGradeFieldKind[] = "#customgradefield";

// Inserts the item unless its key is present; the first item of a key wins.
void AddFirstItem(XVector& list, const XString& key, DataAccessField* field) {
  if (list.BinarySearch(&key) != nullptr) return;
  XStringItem* item = new XStringItem(key, field);
  try {
    list.AddSorted(item);
  } catch (...) {
    delete item;
    throw;
  }
}

// Terms and grade areas become column names, custom-field keys and file
// names: anything but letters, digits and '_' could change the SQL, leave
// the output folder or give two bins one file.
bool IsNameWord(const XString& text) {
  if (text.IsEmpty()) return false;
  for (int32_t i = 0; i < text.Length(); ++i) {
    const char c = text.Text()[i];
    if (!XIsAlnum(c) && c != '_') return false;
  }
  return true;
}

// One data file per bin: "StuGrades" + term + ".yef", unless a file system
// that ignores case would take it for an earlier bin's file; then a number
// is added that gives no name of any other bin.
std::vector<XString> BinFileNames(const XVector& bins) {
  std::vector<XString> plain;
  for (int32_t i = 0; i < bins.Count(); ++i) {
    plain.push_back(XString("StuGrades") + *static_cast<const XString*>(bins.At(i)));
  }
  auto same = [](const XString& a, const XString& b) { return a.CompareNoCase(b) == 0; };
  std::vector<XString> names;
  for (size_t i = 0; i < plain.size(); ++i) {
    XString name = plain[i];
    for (int number = 2;; ++number) {
      bool taken = false;
      for (const XString& earlier : names) taken = taken || same(earlier, name);
      for (size_t k = 0; k < plain.size() && name != plain[i]; ++k) {
        taken = taken || same(plain[k], name);
      }
      if (!taken) break;
      name = plain[i] + "_" + XString(number);
    }
    names.push_back(name);
  }
  for (XString& name : names) name += ".yef";
  return names;
}

// A short name may hold anything; in a key or a header name a quote or a
// line break would end the header file's line or value early.
XString CleanShortName(const XString& shortName) {
  XString clean(shortName);
  clean.RemoveChars("\r\n\"");
  return clean;
}

}  // namespace

void ExpEngine::LoadGradeBins() {
  BeginTable("Bins", "");
  DataAccessTable* bins = AddTable("", TableName("Z_Grade_Types"), "bin", true);
  locationField_ = AddField(bins, "School_Location", true);
  AddSchoolScope(locationField_);
  termNumberField_ = AddField(bins, "Term_No", true);
  DataAccessField* gradeArea = AddField(bins, "Grade_Area_No", true);
  DataAccessField* shortName = AddField(bins, "Grade_Short", true);
  DataAccessField* comment = AddField(bins, "Comment", true);

  OpenTable(true);
  gradeTypes_.DeleteAll();
  DeletePairs(&gradeBins_);
  for (bool more = GetFirstRecord(); more; more = GetNextRecord()) {
    const XString term = GetFieldTextClean(termNumberField_);
    const XString area = GetFieldTextClean(gradeArea);
    if (!IsNameWord(term) || !IsNameWord(area)) {
      Log(4, "ExpEngine::LoadGradeBins",
          XString("Grade type skipped: grade area \"") + area + "\", term \"" + term +
              "\"; a grade area and a term hold only letters, digits and '_'.");
      continue;
    }
    YvRhmScore* type =
        new YvRhmScore(area, GetFieldTextClean(shortName), term, GetFieldBool(comment));
    if (gradeTypes_.BinarySearch(type) != nullptr) {
      delete type;
    } else {
      try {
        gradeTypes_.AddSorted(type);
      } catch (...) {
        delete type;
        throw;
      }
    }
    // A dropped grade type still gives its term a bin.
    if (gradeBins_.BinarySearch(&term) == nullptr) {
      XStringPair* bin = new XStringPair(term, "");
      try {
        gradeBins_.AddSorted(bin);
      } catch (...) {
        delete bin;
        throw;
      }
    }
  }
  FinishTable();
}

void ExpEngine::CreateGradeComments() {
  BeginTable("Grade Comments", "GradeScores.yef");
  distinct_ = true;
  DataAccessTable* comments = AddTable("", TableName("GradingComments"), "comment", false);
  if (comments == nullptr) {
    // The table entry stays without fields, so the header file leaves it out.
    distinct_ = false;
    FinishTable();
    return;
  }
  codeField_ =
      AddExportField("Grade_Comment_Codes", static_cast<ValueGetter>(&ExpEngine::GradeScoreKey),
                     "GrdScoreKey", kColumnNothing, comments, true);
  AddExportField("Grade_Comment_Codes", static_cast<ValueGetter>(&DataAccessBase::GetText),
                 "GrdScoreCode", kColumnNothing, comments, false);
  AddExportField("Description", static_cast<ValueGetter>(&DataAccessBase::GetText), "GrdScoreDesc",
                 kColumnNothing, comments, false);
  locationField_ =
      AddExportField("School_Location", nullptr, nullptr, kColumnNothing, comments, true);
  distinct_ = true;
  AddSchoolScope(locationField_);
  // A code of the school and the same code for every school give one line,
  // the school's.
  ExportTable("", nullptr, static_cast<KeyGetter>(&ExpEngine::CodeKey));
  distinct_ = false;
}

void ExpEngine::CreateStudentGrades() {
  const int32_t binCount = gradeBins_.Count();
  const std::vector<XString> fileNames = BinFileNames(gradeBins_);
  for (int32_t binIndex = 0; binIndex < binCount; ++binIndex) {
    const XString bin(*static_cast<const XString*>(gradeBins_.At(binIndex)));
    DeleteItems(&gradeColumns_);
    BeginTable(XString("Student Grades (Bin ") + XString(binIndex + 1) + " out of " +
                   XString(binCount) + ")",
               fileNames[static_cast<size_t>(binIndex)]);
    DataAccessTable* grades = AddTable("", TableName("Curr_Yr_Schedules"), "grade", true);
    schoolYearField_ =
        AddExportField("School_Year", nullptr, nullptr, kColumnNothing, grades, false);
    studentNumberField_ =
        AddExportField("ID_Number", static_cast<ValueGetter>(&ExpEngine::CurrentStudentKey),
                       "GrdStdRef", kColumnNothing, grades, true);
    sectionField_ = AddExportField("Section", static_cast<ValueGetter>(&ExpEngine::SectionKey),
                                   "GrdSecRef", kColumnNothing, grades, true);
    scheduleInactiveCodeField_ =
        AddExportField("Delete_Inactive_code", nullptr, nullptr, kColumnNothing, grades, true);
    courseNumberField_ =
        AddExportField("Course_Number", nullptr, nullptr, kColumnNothing, grades, true);
    scheduleSemesterField_ =
        AddExportField("Semester", nullptr, nullptr, kColumnNothing, grades, true);
    AddColumn(nullptr, bin, nullptr, kColumnDefaultValue);
    AddHeaderField("GrdBinRef");
    scheduleExitDateField_ =
        AddExportField("Exit_Date", nullptr, nullptr, kColumnNothing, grades, true);
    locationField_ =
        AddExportField("School_Location", nullptr, nullptr, kColumnNothing, grades, true);

    if (schoolYearField_ != nullptr) {
      AddCondition(schoolYearField_, "AND", "=", schoolYear_, 1);
      AddCondition(schoolYearField_, "OR", "=", "'ALL'", 1);
      AddCondition(schoolYearField_, "OR", "=", "''", 1);
      AddCondition(schoolYearField_, "OR", "IS", "NULL", 0);
    }
    AddSchoolScope(locationField_);

    int32_t commentNumber = 1;
    for (int32_t i = 0; i < gradeTypes_.Count(); ++i) {
      const YvRhmScore* type =
          static_cast<const YvRhmScore*>(static_cast<const XKeyRecord*>(gradeTypes_.At(i)));
      if (type->termNumber != bin) {
        Log(8, "",
            XString("CreateStudentGrades: Term ") + type->termNumber + " does not equal " + bin);
        continue;
      }
      const XString column = XString("Grade_area_") + type->GradeArea();
      XString key;
      XString label;
      ValueGetter getter;
      if (type->comment) {
        key = XString("Comment_") + type->termNumber + "_" + type->GradeArea();
        label = XString("Cmt_") + XString(commentNumber);
        getter = static_cast<ValueGetter>(&ExpEngine::GradeScoreKey);
      } else {
        label = CleanShortName(type->shortName);
        key = XString("Score_") + label + "_" + type->GradeArea();
        getter = static_cast<ValueGetter>(&DataAccessBase::GetText);
      }
      const XString header = XString("Grd") + key;
      DataAccessField* field =
          AddExportFieldEx(column, getter, header.Text(), key.Text(), label.Text(), kGradeFieldKind,
                           "", kColumnNothing, grades, type->comment);
      if (type->comment) ++commentNumber;
      AddFirstItem(gradeColumns_, key, field);
    }

    const XString absences = XString("Abs_Term_") + bin;
    const XString tardies = XString("Tar_Term_") + bin;
    DataAccessField* absenceField =
        AddExportField(absences, static_cast<ValueGetter>(&DataAccessBase::GetText), "GrdExcAbs",
                       kColumnNothing, grades, false);
    AddFirstItem(gradeColumns_, absences, absenceField);
    DataAccessField* tardyField =
        AddExportField(tardies, static_cast<ValueGetter>(&DataAccessBase::GetText), "GrdTardies",
                       kColumnNothing, grades, false);
    AddFirstItem(gradeColumns_, tardies, tardyField);

    ExportTable("", static_cast<RowFilter>(&ExpEngine::FilterGradeRow));
    DeleteItems(&gradeColumns_);
  }
}

XString ExpEngine::GradeScoreKey() {
  const XString code = GetText();
  if (code.IsEmpty()) return XString();
  return PrefixGs(code);
}

bool ExpEngine::FilterGradeRow() {
  if (!FilterScheduleRow()) return false;
  // An enrolment without a value in this bin would be an empty grade line.
  for (int32_t i = 0; i < gradeColumns_.Count(); ++i) {
    const XStringItem* item =
        static_cast<const XStringItem*>(static_cast<const XString*>(gradeColumns_.At(i)));
    if (!IsFieldTextEmptyOrZero(static_cast<DataAccessField*>(item->data))) return true;
  }
  return false;
}

void ExpEngine::CreateTerms() {
  BeginTable("Bins", "Terms.yef");
  DataAccessTable* bins = AddTable("", TableName("Z_Grade_Types"), "bin", true);
  AddExportField("Term_No", static_cast<ValueGetter>(&DataAccessBase::GetText), "TermKey",
                 kColumnNothing, bins, true);
  termNumberField_ =
      AddExportField("Term_No", static_cast<ValueGetter>(&ExpEngine::MarkingPeriodKey), "TermName",
                     kColumnNothing, bins, true);
  locationField_ = AddExportField("School_Location", nullptr, nullptr, kColumnNothing, bins, true);
  distinct_ = true;
  AddSchoolScope(locationField_);
  // A term of the school's grade types and of every school's is one term;
  // a term that makes no bin (LoadGradeBins refused it) is none.
  ExportTable("", static_cast<RowFilter>(&ExpEngine::IsGradeBin),
              static_cast<KeyGetter>(&ExpEngine::MarkingPeriodKey));
  distinct_ = false;
}

bool ExpEngine::IsGradeBin() {
  const XString term = GetFieldTextClean(termNumberField_);
  return gradeBins_.BinarySearch(&term) != nullptr;
}

// The grade exports keep their fields in the shared references and in the
// schedule's, which ResetFieldRefs and ResetScheduleRefs clear.
void ExpEngine::ResetGradeRefs() {}
