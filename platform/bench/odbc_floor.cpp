// The floor of what a client can get out of an ODBC driver: connects to a
// data source, runs each statement of a file (one a line) and writes its
// rows, TAB-separated, into a file, reading them as narrow text through
// bound columns, 256 rows a fetch. Used by the school benchmark beside the
// program and the sqlite3 shell; not part of the build or the tests.
//   odbc_floor dsn user password statements-file output-file
// A line "--part NAME" of the statements file starts a part; for each part
// the program prints "part", NAME, its seconds and its rows, TAB-separated.
// Statements with Access date literals get the same rewrite the program's
// layer gives a driver that is not an Access driver.
#include <sql.h>
#include <sqlext.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/adodialect.h"

namespace {

const SQLULEN kRowsPerFetch = 256;
// Wider values are cut: the floor is about fetching, not about long texts.
const SQLLEN kWidestValue = 1024;

void Fail(const char* what, SQLSMALLINT type, SQLHANDLE handle) {
  std::fprintf(stderr, "odbc_floor: %s failed", what);
  SQLCHAR state[6] = {0};
  SQLCHAR message[1024] = {0};
  SQLINTEGER native = 0;
  SQLSMALLINT length = 0;
  if (handle != SQL_NULL_HANDLE && SQL_SUCCEEDED(SQLGetDiagRec(type, handle, 1, state, &native,
                                                               message, sizeof message, &length))) {
    std::fprintf(stderr, ": %s %s", state, message);
  }
  std::fprintf(stderr, "\n");
}

struct Column {
  SQLLEN width = 0;
  std::unique_ptr<char[]> values;  // kRowsPerFetch values of width bytes
  std::vector<SQLLEN> lengths;     // kRowsPerFetch length indicators
};

// Runs one statement and writes its rows; false after a failure.
bool RunStatement(SQLHDBC dbc, const std::string& sql, FILE* out, long long* rows) {
  SQLHSTMT stmt = SQL_NULL_HSTMT;
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt))) {
    Fail("SQLAllocHandle", SQL_HANDLE_DBC, dbc);
    return false;
  }
  bool ok = false;
  std::string text = AdoRewriteAccessDates(sql);
  SQLULEN fetched = 0;
  std::vector<SQLUSMALLINT> status(kRowsPerFetch);
  std::vector<Column> columns;
  SQLSMALLINT count = 0;
  if (!SQL_SUCCEEDED(SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE,
                                    reinterpret_cast<SQLPOINTER>(kRowsPerFetch), 0)) ||
      !SQL_SUCCEEDED(SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0)) ||
      !SQL_SUCCEEDED(SQLSetStmtAttr(stmt, SQL_ATTR_ROW_STATUS_PTR, status.data(), 0))) {
    Fail("SQLSetStmtAttr", SQL_HANDLE_STMT, stmt);
  } else if (!SQL_SUCCEEDED(SQLExecDirect(stmt, reinterpret_cast<SQLCHAR*>(&text[0]),
                                          static_cast<SQLINTEGER>(text.size())))) {
    Fail("SQLExecDirect", SQL_HANDLE_STMT, stmt);
  } else if (!SQL_SUCCEEDED(SQLNumResultCols(stmt, &count))) {
    Fail("SQLNumResultCols", SQL_HANDLE_STMT, stmt);
  } else {
    ok = true;
    columns.resize(count);
    for (SQLSMALLINT i = 0; i < count && ok; ++i) {
      SQLULEN size = 0;
      SQLSMALLINT type = 0, digits = 0, nullable = 0;
      SQLDescribeCol(stmt, i + 1, nullptr, 0, nullptr, &type, &size, &digits, &nullable);
      Column& column = columns[i];
      column.width = size == 0 || size > static_cast<SQLULEN>(kWidestValue) - 1
                         ? kWidestValue
                         : static_cast<SQLLEN>(size) + 64;
      column.values.reset(new char[static_cast<size_t>(column.width) * kRowsPerFetch]);
      column.lengths.resize(kRowsPerFetch);
      if (!SQL_SUCCEEDED(SQLBindCol(stmt, i + 1, SQL_C_CHAR, column.values.get(), column.width,
                                    column.lengths.data()))) {
        Fail("SQLBindCol", SQL_HANDLE_STMT, stmt);
        ok = false;
      }
    }
    for (;;) {
      if (!ok) break;
      const SQLRETURN rc = SQLFetch(stmt);
      if (rc == SQL_NO_DATA) break;
      if (!SQL_SUCCEEDED(rc)) {
        Fail("SQLFetch", SQL_HANDLE_STMT, stmt);
        ok = false;
        break;
      }
      for (SQLULEN row = 0; row < fetched; ++row) {
        for (size_t i = 0; i < columns.size(); ++i) {
          if (i > 0) std::fputc('\t', out);
          const Column& column = columns[i];
          SQLLEN length = column.lengths[row];
          if (length == SQL_NULL_DATA) continue;
          if (length == SQL_NO_TOTAL || length >= column.width) length = column.width - 1;
          std::fwrite(column.values.get() + row * column.width, 1, static_cast<size_t>(length),
                      out);
        }
        std::fputc('\n', out);
      }
      *rows += static_cast<long long>(fetched);
    }
  }
  SQLFreeHandle(SQL_HANDLE_STMT, stmt);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: odbc_floor dsn user password statements-file output-file\n");
    return 2;
  }
  std::ifstream statements(argv[4]);
  if (!statements) {
    std::fprintf(stderr, "odbc_floor: cannot read %s\n", argv[4]);
    return 1;
  }
  FILE* out = std::fopen(argv[5], "wb");
  if (out == nullptr) {
    std::fprintf(stderr, "odbc_floor: cannot write %s\n", argv[5]);
    return 1;
  }
  SQLHENV env = SQL_NULL_HENV;
  SQLHDBC dbc = SQL_NULL_HDBC;
  SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
  auto text = [](const char* s) { return reinterpret_cast<SQLCHAR*>(const_cast<char*>(s)); };
  if (!SQL_SUCCEEDED(SQLConnect(dbc, text(argv[1]), SQL_NTS, text(argv[2]), SQL_NTS, text(argv[3]),
                                SQL_NTS))) {
    Fail("SQLConnect", SQL_HANDLE_DBC, dbc);
    return 1;
  }
  bool ok = true;
  long long rows = 0;
  std::string part;
  auto started = std::chrono::steady_clock::now();
  auto report = [&] {
    if (part.empty()) return;
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
    std::printf("part\t%s\t%.6f\t%lld\n", part.c_str(), took.count(), rows);
  };
  const std::string marker = "--part ";
  std::string sql;
  while (ok && std::getline(statements, sql)) {
    if (sql.compare(0, marker.size(), marker) == 0) {
      report();
      part = sql.substr(marker.size());
      rows = 0;
      started = std::chrono::steady_clock::now();
    } else if (!sql.empty()) {
      ok = RunStatement(dbc, sql, out, &rows);
    }
  }
  if (std::fflush(out) != 0) ok = false;
  report();
  SQLDisconnect(dbc);
  SQLFreeHandle(SQL_HANDLE_DBC, dbc);
  SQLFreeHandle(SQL_HANDLE_ENV, env);
  if (std::fclose(out) != 0) ok = false;
  return ok ? 0 : 1;
}
