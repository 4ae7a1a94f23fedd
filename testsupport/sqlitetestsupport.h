// For the tests only: a temporary folder and a catcher of raised errors.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <system_error>
#include <typeinfo>

#include "libraries/sqlitewrapper/cpp/sqlerror.h"

// A fresh folder under the system's temporary folder, removed with
// everything in it when the object goes.

class SqliteTestFolder {
public:
  SqliteTestFolder() {
    std::random_device random;
    std::error_code error;
    do {
      path_ = std::filesystem::temp_directory_path() /
              ("sqlitewrapper-" + std::to_string(random()) + std::to_string(random()));
    } while (!std::filesystem::create_directory(path_, error) && !error);
  }
  ~SqliteTestFolder() {
    std::error_code error;
    std::filesystem::remove_all(path_, error);
  }
  SqliteTestFolder(const SqliteTestFolder&) = delete;
  SqliteTestFolder& operator=(const SqliteTestFolder&) = delete;

  std::string File(const char* name) const { return (path_ / name).string(); }

private:
  std::filesystem::path path_;
};

// Runs the call and gives a copy of the error it raised, and the class that
// was thrown in *type; fails the test when it raised none.
template <class Call>
sqlite::SqlError SqliteRaised(Call call, const std::type_info** type = nullptr) {
  try {
    call();
  } catch (const sqlite::SqlError& e) {
    if (type != nullptr) *type = &typeid(e);
    return e;
  }
  ADD_FAILURE() << "no throw";
  if (type != nullptr) *type = &typeid(void);
  return sqlite::SqlError("", 0, nullptr, nullptr, nullptr);
}
