// Test code only: the error a statement raised.
#pragma once

#include <gtest/gtest.h>

#include "foundation/xexception.h"

// Runs the statement and gives the XException it raised.
template <typename F>
XException Raised(F&& f) {
  try {
    f();
  } catch (const XException& e) {
    return e;
  }
  ADD_FAILURE() << "no XException raised";
  return XException("", -1);
}
