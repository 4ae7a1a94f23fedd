// The lookup of the tests' ODBC drivers: by the name the machine registers,
// by the package's file list when the name is unknown, and nothing when
// neither knows the driver. Needs the drivers of scripts/setup.sh.
#include "platform/tests/odbcdriver.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

TEST(OdbcTestDriver, FindsTheLibraryByNameOrPackage) {
  struct Case {
    const char* name;
    const char* package;
    const char* library;
    const char* found;  // the file name of the result; "" for none
  };
  const Case kCases[] = {
      {"SQLite3", "libsqliteodbc", "libsqlite3odbc.so", "libsqlite3odbc.so"},
      {"PostgreSQL Unicode", "odbc-postgresql", "psqlodbcw.so", "psqlodbcw.so"},
      {"PostgreSQL ANSI", "odbc-postgresql", "psqlodbca.so", "psqlodbca.so"},
      {"No Such Driver", "libsqliteodbc", "libsqlite3odbc.so", "libsqlite3odbc.so"},
      {"No Such Driver", "libsqliteodbc", "odbc.so", ""},
      {"No Such Driver", "no-such-package", "libsqlite3odbc.so", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.name) + " / " + c.package + " / " + c.library);
    const std::string path = OdbcTestDriver(c.name, c.package, c.library);
    if (*c.found == '\0') {
      EXPECT_EQ(path, "");
      continue;
    }
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path[0], '/');
    EXPECT_EQ(std::filesystem::path(path).filename().string(), c.found);
    EXPECT_TRUE(std::filesystem::exists(path));
  }
}

TEST(OdbcTestDriver, OnlyCiTrueMarksACiRun) {
  const char* saved = getenv("CI");
  const std::string kept = saved != nullptr ? saved : "";
  struct Case {
    const char* value;  // nullptr: unset
    bool ci;
  };
  const Case kCases[] = {
      {"true", true}, {nullptr, false}, {"", false}, {"false", false}, {"1", false}};
  for (const Case& c : kCases) {
    if (c.value != nullptr) {
      setenv("CI", c.value, 1);
    } else {
      unsetenv("CI");
    }
    EXPECT_EQ(OdbcTestInCi(), c.ci) << (c.value != nullptr ? c.value : "(unset)");
  }
  if (saved != nullptr) {
    setenv("CI", kept.c_str(), 1);
  } else {
    unsetenv("CI");
  }
}

}  // namespace
