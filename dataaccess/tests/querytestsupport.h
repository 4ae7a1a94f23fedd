// Test code only: a recording data-access object whose query description
// and builder settings the test can reach, and the engine's calendar and
// school-year descriptions, shared by the builder tests and the tests that
// run the built text on the driver.
#pragma once

#include <string>
#include <vector>

#include "dataaccess/odbccondition.h"
#include "dataaccess/odbcfield.h"
#include "dataaccess/odbcorder.h"
#include "dataaccess/odbctable.h"
#include "dataaccess/tests/odbcaccesstestsupport.h"

namespace dataaccesstest {

class DescribedQuery : public RecordingDataAccess {
 public:
  explicit DescribedQuery(ODBCOptions options = OptReserved, DBType type = kDBTypeAccess)
      : RecordingDataAccess(options, type) {}

  ODBCTable* Table(const char* name, const char* alias) {
    return AddODBCTable(XString(), XString(name), XString(alias), true);
  }
  ODBCField* Field(ODBCTable* table, const char* name) {
    return AddField(XString(name), table, true);
  }
  void Where(ODBCField* field, const char* conjunction, const char* op, const char* value,
             int32_t level) {
    AddCondition(field, XString(conjunction), XString(op), XString(value), level);
  }
  void Join(ODBCField* field, ODBCField* second) {
    AddCondition(field, XString("AND"), XString("="), second);
  }

  // Nothing in the program fills these parts; the builders still write them.
  void AddJoinText(const char* text) { joins_.Add(new ODBCJoin(XString(text))); }
  void AddGroupBy(ODBCTable* table, const char* name) {
    groupByFields_.Add(new ODBCField(table, XString(name), 0));
  }
  void SetDateFields(ODBCField* entered, ODBCField* changed) {
    enteredDateField_ = entered;
    changeDateField_ = changed;
  }
  // A window of days on the field, as the check of returning students has.
  void SetDayField(ODBCField* day) {
    enteredDateField_ = day;
    changeDateField_ = nullptr;
    dayWindow_ = true;
  }
  int32_t FilterCount() const { return attendanceFilterCount_; }
  const XVector& Conditions() const { return conditions_; }
  const XVector& Tables() const { return tables_; }
  int32_t NextOrdinal() const { return nextOrdinal_; }
  ODBCField* FieldAt(int32_t ordinal) const { return static_cast<ODBCField*>(fields_.At(ordinal)); }

  // The condition list as "conjunction|field|op|value" lines.
  std::vector<std::string> ConditionTexts() const {
    std::vector<std::string> texts;
    for (int32_t i = 0; i < conditions_.Count(); ++i) {
      const auto* c = static_cast<const ODBCCondition*>(conditions_.At(i));
      texts.push_back(std::string(c->conjunction.Text()) + "|" + c->field->name.Text() + "|" +
                      c->op.Text() + "|" + c->value.Text());
    }
    return texts;
  }

  using ODBCDataAccess::aggregateField_;
  using ODBCDataAccess::attendanceFilterCount_;
  using ODBCDataAccess::distinct_;
  using ODBCDataAccess::extraWhere_;
  using ODBCDataAccess::rowLimit_;
  using ODBCDataAccess::selectPrefix_;
};

// The engine's calendar query for the school and the school year, made SQL
// text literals as the engine makes them.
inline void DescribeCalendar(DescribedQuery& q, const char* school, const char* year) {
  ODBCTable* cal = q.Table("Calendar", "cal");
  ODBCField* schoolYear = q.Field(cal, "School_Year");
  q.Field(cal, "Date");
  q.Field(cal, "Calendar_Number");
  q.Field(cal, "Day_Codes");
  ODBCField* active = q.Field(cal, "ACTIVE");
  ODBCField* location = q.Field(cal, "School_Location");
  q.Where(active, "AND", "=", "'Y'", 0);
  const XString quotedSchool = SqlTextLiteral(XString(school));
  const XString quotedYear = SqlTextLiteral(XString(year));
  q.Where(location, "AND", "=", quotedSchool.Text(), 1);
  q.Where(location, "OR", "=", "'ALL'", 1);
  q.Where(location, "OR", "IS", "NULL", 0);
  q.Where(schoolYear, "AND", "=", quotedYear.Text(), 1);
  q.Where(schoolYear, "OR", "=", "'ALL'", 1);
  q.Where(schoolYear, "OR", "IS", "NULL", 0);
}

// The engine's school-year query, distinct on.
inline void DescribeSchoolYear(DescribedQuery& q, const char* school) {
  q.distinct_ = true;
  ODBCTable* cal = q.Table("Calendar", "cal");
  q.Field(cal, "School_Year");
  ODBCField* date = q.Field(cal, "Date");
  ODBCField* flag = q.Field(cal, "Start_End_Flag");
  ODBCField* location = q.Field(cal, "School_Location");
  q.Where(location, "AND", "=", SqlTextLiteral(XString(school)).Text(), 0);
  q.Where(flag, "AND", "IS NOT ", "NULL", 0);
  q.AddOrder(date);
}

}  // namespace dataaccesstest
