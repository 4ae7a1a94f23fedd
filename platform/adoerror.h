// Failures of the data-access object model: the provider's diagnostic
// records (a connection's Errors list) and the AdoError exception that every
// failed operation raises, with an HRESULT-like number.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

// HRESULT-like numbers. Provider failures use the first three; the rest are
// raised by the layer itself.
constexpr int32_t kAdoErrProvider = static_cast<int32_t>(0x80004005u);
constexpr int32_t kAdoErrCommandFailed = static_cast<int32_t>(0x80040E14u);
constexpr int32_t kAdoErrTimeout = static_cast<int32_t>(0x80040E31u);
constexpr int32_t kAdoErrObjectClosed = static_cast<int32_t>(0x800A0E78u);
constexpr int32_t kAdoErrObjectOpen = static_cast<int32_t>(0x800A0E79u);
constexpr int32_t kAdoErrNoCurrentRecord = static_cast<int32_t>(0x800A0BCDu);
constexpr int32_t kAdoErrItemNotFound = static_cast<int32_t>(0x800A0CC1u);
constexpr int32_t kAdoErrInvalidArgument = static_cast<int32_t>(0x800A0BB9u);
constexpr int32_t kAdoErrFeatureNotAvailable = static_cast<int32_t>(0x800A0CB3u);
constexpr int32_t kAdoErrNoCommand = static_cast<int32_t>(0x80040E0Cu);
constexpr int32_t kAdoErrCantScrollBack = static_cast<int32_t>(0x80040E24u);
constexpr int32_t kAdoErrFieldValue = static_cast<int32_t>(0x80040E21u);
constexpr int32_t kAdoErrTypeMismatch = static_cast<int32_t>(0x80020005u);

// One diagnostic record of the provider. Texts are Windows-1252.
struct AdoErrorRecord {
  int32_t number = kAdoErrProvider;  // kAdoErrTimeout for every time-out
  std::string description;           // SQLSTATE, native code and the driver's message
  std::string sqlState;              // five characters, e.g. "08S01"
  int32_t nativeError = 0;
  std::string message;  // the driver's message alone
};

using AdoErrors = std::vector<AdoErrorRecord>;

// A record as the ODBC layer builds it: the number follows from the state,
// the description names the state and the native code before the message.
// A cancelled statement (57014) counts as a time-out only when the
// statement had one set, since a server also cancels for other reasons.
AdoErrorRecord AdoMakeErrorRecord(const std::string& sqlState, int32_t nativeError,
                                  const std::string& message, bool timeoutSet = false);

// Raised by every failed operation. Provider failures carry the records that
// were also put in the connection's Errors list; the layer's own failures
// (closed object, no current record, ...) carry none.
class AdoError : public std::runtime_error {
 public:
  AdoError(int32_t number, const std::string& description, const std::string& source,
           AdoErrors errors = AdoErrors());
  // A provider failure: number and description of the first record.
  AdoError(const AdoErrors& errors, const std::string& source);

  int32_t Number() const { return number_; }
  const std::string& Description() const { return description_; }
  const std::string& Source() const { return source_; }
  const AdoErrors& Errors() const { return errors_; }

 private:
  int32_t number_;
  std::string description_;
  std::string source_;
  AdoErrors errors_;
};

// The system's wording for a number ("Unspecified error", or "Unknown error
// 0x800A0E78" for one it has no text for).
std::string AdoErrorMessage(int32_t number);

// The SQLSTATEs that mean the link to the server is gone (class 08, and a
// server shutting down: 57P01, 57P02, 57P03) or that the statement ran out
// of time (HYT00, HYT01, HY008).
bool IsLostConnection(const std::string& sqlState);
bool IsTimeout(const std::string& sqlState);
// True when any record says so; a time-out also by its number.
bool IsLostConnection(const AdoErrors& errors);
bool IsTimeout(const AdoErrors& errors);
