// Test code only: a catcher of the SQLite wrapper's errors.
#pragma once

#include <gtest/gtest.h>

#include <typeinfo>

#include "libraries/sqlitewrapper/cpp/sqlerror.h"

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
