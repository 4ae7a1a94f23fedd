// One prepared statement on a sqlite::Database, which must outlive it. Values
// go into the statement as bound parameters ("?" or "?NNN" in the text), so no
// value ever becomes part of the SQL. Failures are thrown as sqlite::SqlError.
#pragma once

#include <cstdint>

namespace sqlite {

class Database;
class QueryImp;

class Query {
 public:
  explicit Query(Database& database);
  // Finalizes a prepared statement; a failure to finalize is swallowed.
  virtual ~Query();

  Query(const Query&) = delete;
  Query& operator=(const Query&) = delete;

  // Prepares the first statement of the text (any further ones are ignored),
  // finalizing the previous statement first. A text of only blanks or
  // comments raises with code 101.
  void Prepare(const char* sql);
  // Formats with SQLite's printf ("%s" inserts the text unchanged, nothing
  // for null; no quoting), then Prepare. Meant for names, not for values.
  void PrepareFormat(const char* format, ...) __attribute__((format(printf, 2, 3)));

  // Parameters are numbered from 1. Text is bound as its bytes, unchanged;
  // a null text binds NULL. Binding is allowed before the first Step or
  // after Reset.
  void Bind(int index, const char* text);
  // Binds the text where it lies, without a copy, for values bound once per
  // row: the caller keeps it unchanged until the statement is stepped to its
  // end or reset, and binds afresh before the next Step. "" is bound as a
  // text of the wrapper's own, and costs nothing while it stays bound.
  void BindUnowned(int index, const char* text);
  void Bind(int index, int32_t value);
  void Bind(int index, int64_t value);
  void Bind(int index, double value);
  void BindNull(int index);

  // True when a row is available, false when the statement is done.
  bool Step();
  // Rewinds the statement so that it can be stepped again; the bound values
  // are kept. A failure of the last Step was raised by that Step already.
  void Reset();
  // Finalizes the statement. SQLite reports here again the failure of the
  // last Step, if it had one.
  void Finalize();

  // Index of the first result column of that name, ignoring ASCII case.
  int FindColumn(const char* name);
  // The column's text in the current row, null for SQL NULL; valid until the
  // next Step, Reset or Finalize.
  const char* StringColumn(int index);
  // The column's value as a 64-bit integer (0 for SQL NULL).
  int64_t Int64Column(int index);
  // StringColumn, and whether the value is stored as text without a NUL, so
  // that the text is all of it and a comparison with that text as a bound
  // parameter finds it. Only for the first read of the column in the row:
  // a read may convert the value.
  const char* StringColumn(int index, bool* plainText);

 private:
  int find_column(const char* name);

  QueryImp* imp_;
};

}  // namespace sqlite
