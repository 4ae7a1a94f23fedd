// Test code only: the fixture of a suite of tests against the SQLite ODBC
// driver. The suite shares one private ODBC configuration, source_, which
// Suite::AddSources fills once; without the driver each test skips, except
// in CI, where DriverInstalled fails them.
#pragma once

#include <gtest/gtest.h>

#include "platform/tests/odbctestsupport.h"

template <class Suite>
class OdbcSuiteTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    source_ = new OdbcTestSource();
    Suite::AddSources(*source_);
  }
  static void TearDownTestSuite() {
    delete source_;
    source_ = nullptr;
  }
  void SetUp() override {
    if (!OdbcTestSource::DriverInstalled()) {
      GTEST_SKIP() << "the SQLite ODBC driver is not installed";
    }
  }

  static inline OdbcTestSource* source_ = nullptr;
};
