// The engine's answers to the front end's requests that need the source
// database but no extraction: the connection and school tests and the
// school and teacher lists of the params command.
#include "engine/expengine.h"

#include "dataaccess/odbcfield.h"
#include "foundation/xexception.h"
#include "foundation/xstringpair.h"
#include "foundation/xstringtriple.h"
#include "framework/param.h"
#include "writer/texthelpers.h"

bool ExpEngine::ValidateConnection(const XString& dataSource, const XString& userName,
                                   const XString& password) {
  Log(7, "", "Validating Connection.");
  try {
    const XString table = TableName("Demographics");
    bool opened = false;
    if (!IsConnected()) {
      OpenConnection(dataSource, userName, password);
      opened = true;
    }
    const bool exists = DoTableExists(table);
    // A connection that was open before belongs to someone else.
    if (opened) Disconnect();
    if (!exists) {
      const XString message("Validate Connection Failed: Demographic Table Doesn't Exist");
      // The probe's own failure tells why: "file is not a database" is no
      // missing table.
      Log(7, "", probeFailure_.IsEmpty() ? message : message + " (" + probeFailure_ + ")");
      return false;
    }
  } catch (const XException& failure) {
    Log(7, "", XString("Validate Connection Failed: ") + failure.what());
    return false;
  }
  emit writeProgressIncrement(QStringLiteral("Beginning test..."));
  Log(7, "", "Validate Connection Successful.");
  return true;
}

bool ExpEngine::ValidateSchoolNumber(const XString& schoolNumber) {
  if (schoolNumber.IsEmpty()) {
    ReportError("School Number cannot be blank", schoolNumber);
    return false;
  }
  return true;
}

bool ExpEngine::LoadSchoolList(XVector& schools, const XString& dataSource, const XString& userName,
                               const XString& password) {
  const XString method("ExpEngine::LoadSchoolList");
  try {
    Log(5, method, "Loading School List");
    XVector::DeleteTriples(&schools);
    OpenConnection(dataSource, userName, password);
    ClearQuery();
    DataAccessTable* table = AddTable("", TableName("Z_SchoolLocation"), "school", true);
    DataAccessField* location = SelectOnly(table, "School_Location", true);
    DataAccessField* name = SelectOnly(table, "School_Name", true);
    distinct_ = true;
    // A lost link gives no rows, which would read as a school-less source.
    if (!OpenBuiltQuery()) ThrowError(0, "The connection was lost while reading the schools.");
    if (GetRecordCount() == 0) {
      Log(7, method, "School List Returned 0 Schools.");
      CloseQuery();
      DeleteColumns(&curColumns_);
      Disconnect();
      return false;
    }
    Log(5, method, "Found Schools...");
    for (bool more = GetFirstRecord(); more; more = GetNextRecord()) {
      XStringTriple* school =
          new XStringTriple(GetFieldTextClean(location), GetFieldTextClean(name));
      // The first row of a school number names it.
      if (schools.BinarySearch(school) != nullptr) {
        delete school;
        continue;
      }
      try {
        schools.AddSorted(school);
      } catch (...) {
        delete school;
        throw;
      }
    }
    distinct_ = false;
    CloseQuery();
    DeleteColumns(&curColumns_);
    return true;
  } catch (const XException& failure) {
    // The warning sends the user to the log, so the log says why.
    Log(7, method, XString("School List Failed. ") + failure.what());
    return false;
  } catch (...) {
    Log(7, method, "School List Failed.");
    return false;
  }
}

bool ExpEngine::LoadBridgeList(XVector& teachers, const XString& paramKey,
                               QMap<QString, QString> settings) {
  const XString method("ExpEngine::LoadBridgeList");
  if (paramKey != "teacher") {
    Log(7, "", XString("This bridge is not set up for this type of paramkey:  ") + paramKey);
    return false;
  }

  struct Required {
    const QString& key;
    XString& member;
  };
  XString school;
  const Required required[] = {{Key::User, userName_},
                               {Key::Pwd, password_},
                               {Key::Dsn, dataSource_},
                               {Key::SchoolParam, school}};
  for (const Required& parameter : required) {
    parameter.member = XStringFromQString(settings.value(parameter.key));
    if (parameter.member.IsEmpty()) {
      emit writeMissing(parameter.key, parameter.key + QStringLiteral(" missing or blank."));
      return false;
    }
  }
  schoolNumber_ = SqlTextLiteral(school);
  XString year = XStringFromQString(settings.value(Key::Year));
  if (year.IsEmpty()) {
    year = FindCurrentSchoolYear();
    // An unread year is no empty year: the query would keep only the
    // teachers of every year and pass them off as the school's staff.
    if (!schoolYearFailure_.IsEmpty()) {
      Log(7, method,
          XString("Bridge List Failed: The current school year could not be found: ") +
              schoolYearFailure_);
      return false;
    }
  }
  schoolYear_ = SqlTextLiteral(year);

  try {
    Log(5, method, "Loading Teacher List");
    DeletePairs(&teachers);
    ValidateConnection(dataSource_, userName_, password_);
    OpenConnection(dataSource_, userName_, password_);
    ClearQuery();
    distinct_ = true;

    DataAccessTable* staff = AddTable("", TableName("Teachers"), "staff", true);
    DataAccessField* code = AddField(staff, "Teacher_Code", true);
    DataAccessField* fullName = AddField(staff, "Teacher_Name", true);
    DataAccessField* lastName = AddField(staff, "Last_Name", true);
    DataAccessField* firstName = AddField(staff, "First_Name", true);
    DataAccessField* middleName = AddField(staff, "Middle_Name_Initial", true);
    DataAccessField* schoolYear = SelectOnly(staff, "School_Year", false);
    DataAccessField* location = SelectOnly(staff, "School_Location", false);
    if (schoolYear != nullptr) {
      AddCondition(schoolYear, "AND", "=", schoolYear_, 1);
      AddCondition(schoolYear, "OR", "=", "'ALL'", 1);
      AddCondition(schoolYear, "OR", "IS", "NULL", 0);
    }
    // Teachers without a location column serve every school.
    if (location != nullptr) {
      AddCondition(location, "AND", "=", schoolNumber_, 1);
      AddCondition(location, "OR", "IS", "NULL", 1);
      AddCondition(location, "OR", "=", "''", 0);
    }
    AddOrder(lastName);
    AddOrder(firstName);
    AddOrder(middleName);
    if (!OpenBuiltQuery()) ThrowError(0, "The connection was lost while reading the teachers.");

    if (GetRecordCount() == 0) {
      Log(7, method, "Bridge List Returned 0 Teachers.");
      CloseQuery();
      DeleteColumns(&curColumns_);
      Disconnect();
      return false;
    }
    Log(5, method, "Found Teachers...");
    for (bool more = GetFirstRecord(); more; more = GetNextRecord()) {
      const XString teacher = GetFieldTextClean(code);
      if (teacher.IsEmpty()) continue;
      XString display = JoinNonEmpty(
          GetFieldTextClean(lastName), ", ",
          JoinNonEmpty(GetFieldTextClean(firstName), " ", GetFieldTextClean(middleName)));
      const XString full = GetFieldTextClean(fullName);
      if (!full.IsEmpty()) display = full;
      // The first row of a code names the teacher.
      XString* pair = new XStringPair(teacher, display);
      try {
        if (teachers.AddUnique(pair) != pair) delete pair;
      } catch (...) {
        delete pair;
        throw;
      }
    }
    CloseQuery();
    DeleteColumns(&curColumns_);
    Disconnect();
    return true;
  } catch (const XException& failure) {
    // Half a list would pass for the whole staff of the school.
    DeletePairs(&teachers);
    Log(7, method, XString("Bridge List Failed: ") + failure.what());
    return false;
  } catch (...) {
    DeletePairs(&teachers);
    Log(7, method, "Bridge List Failed");
    Log(4, "Teacher List Failed, unknown reason", "teacher");
    return false;
  }
}
