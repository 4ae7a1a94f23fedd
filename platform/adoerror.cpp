/*
 * Sorts a driver's SQLSTATE, native code and message into a numbered record, and wraps a list of
 * such records in an exception. The number is settled when the record is built, which is how a
 * later time-out test recognises a cancelled statement whose state alone is ambiguous. The list
 * tests stop at the first record that matches, wherever it stands.
 */
#include "platform/adoerror.h"

#include <cstdio>
#include <utility>

namespace {

bool StartsWith(const std::string& text, const char* prefix) {
  // compare cuts the count to the text's length, so a state shorter than the prefix is merely
  // unequal, with no exception.
  return text.compare(0, std::char_traits<char>::length(prefix), prefix) == 0;
}

}  // namespace

AdoErrorRecord AdoMakeErrorRecord(const std::string& sqlState, int32_t nativeError,
                                  const std::string& message, bool timeoutSet) {
  AdoErrorRecord record;
  record.sqlState = sqlState;
  record.nativeError = nativeError;
  record.message = message;
  // With timeoutSet false, 57014 fails both tests here and ends as kAdoErrProvider.
  if (IsTimeout(sqlState) || (timeoutSet && sqlState == "57014")) {
    record.number = kAdoErrTimeout;
  } else if (StartsWith(sqlState, "42")) {
    record.number = kAdoErrCommandFailed;
  } else {
    record.number = kAdoErrProvider;
  }
  record.description =
      "SQLSTATE " + sqlState + ", native error " + std::to_string(nativeError) + ": " + message;
  return record;
}

AdoError::AdoError(int32_t number, const std::string& description, const std::string& source,
                   AdoErrors errors)
    : std::runtime_error(description),
      number_(number),
      description_(description),
      source_(source),
      errors_(std::move(errors)) {}

AdoError::AdoError(const AdoErrors& errors, const std::string& source)
    : AdoError(errors.empty() ? kAdoErrProvider : errors.front().number,
               errors.empty() ? std::string("The provider reported a failure without details.")
                              : errors.front().description,
               source, errors) {}

std::string AdoErrorMessage(int32_t number) {
  // The labels exceed the range of int32_t, so the switch runs on the unsigned value.
  switch (static_cast<uint32_t>(number)) {
    case 0x80004005u:
      return "Unspecified error";
    case 0x80020005u:
      return "Type mismatch.";
    case 0x80070057u:
      return "The parameter is incorrect.";
    default: {
      char text[40];
      std::snprintf(text, sizeof text, "Unknown error 0x%08X", static_cast<unsigned>(number));
      return text;
    }
  }
}

bool IsLostConnection(const std::string& sqlState) {
  // The length test keeps a bare "08" from counting as a class 08 state.
  return (sqlState.size() == 5 && StartsWith(sqlState, "08")) || sqlState == "57P01" ||
         sqlState == "57P02" || sqlState == "57P03";
}

bool IsTimeout(const std::string& sqlState) {
  return sqlState == "HYT00" || sqlState == "HYT01" || sqlState == "HY008";
}

bool IsLostConnection(const AdoErrors& errors) {
  for (const AdoErrorRecord& record : errors) {
    if (IsLostConnection(record.sqlState)) {
      return true;
    }
  }
  return false;
}

bool IsTimeout(const AdoErrors& errors) {
  for (const AdoErrorRecord& record : errors) {
    // The number catches a 57014 record built with timeoutSet, which its state would not.
    if (record.number == kAdoErrTimeout || IsTimeout(record.sqlState)) {
      return true;
    }
  }
  return false;
}
