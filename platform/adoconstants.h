// The numeric codes of the data-access object model the source database is
// read through: cursor, lock and state values, connection modes, field
// types, field attribute bits and field statuses. The values are the ones
// the data-access code tests and logs, so they keep their historic numbers.
#pragma once

#include <cstdint>

enum AdoCursorLocation : int32_t {
  adUseServer = 2,
  adUseClient = 3,
};

enum AdoCursorType : int32_t {
  adOpenUnspecified = -1,  // Open: take the recordset's CursorType
  adOpenForwardOnly = 0,
  adOpenKeyset = 1,
  adOpenDynamic = 2,
  adOpenStatic = 3,
};

enum AdoLockType : int32_t {
  adLockUnspecified = -1,
  adLockReadOnly = 1,
  adLockPessimistic = 2,
  adLockOptimistic = 3,
  adLockBatchOptimistic = 4,
};

enum AdoObjectState : int32_t {
  adStateClosed = 0,
  adStateOpen = 1,
};

enum AdoConnectMode : int32_t {
  adModeUnknown = 0,
  adModeRead = 1,
  adModeWrite = 2,
  adModeReadWrite = 3,
  adModeShareDenyRead = 4,
  adModeShareDenyWrite = 8,
  adModeShareExclusive = 12,
};

// How the source stores and compares names, bare or in double quotes (the
// provider's identifier case); unknown when it does not say.
enum AdoIdentifierCase : int32_t {
  adIdentifierCaseUnknown = 0,
  adIdentifierCaseUpper = 1,      // folded to upper case
  adIdentifierCaseLower = 2,      // folded to lower case
  adIdentifierCaseSensitive = 3,  // kept and compared as written
  adIdentifierCaseMixed = 4,      // kept as written, compared ignoring case
};

enum AdoCommandOption : int32_t {
  adOptionUnspecified = -1,
  adCmdText = 1,
  adCmdUnknown = 8,
};

enum AdoDataType : int32_t {
  adEmpty = 0,
  adSmallInt = 2,
  adInteger = 3,
  adSingle = 4,
  adDouble = 5,
  adCurrency = 6,
  adDate = 7,
  adBSTR = 8,
  adBoolean = 11,
  adDecimal = 14,
  adTinyInt = 16,
  adUnsignedTinyInt = 17,
  adUnsignedSmallInt = 18,
  adUnsignedInt = 19,
  adBigInt = 20,
  adUnsignedBigInt = 21,
  adGUID = 72,
  adBinary = 128,
  adChar = 129,
  adWChar = 130,
  adNumeric = 131,
  adDBDate = 133,
  adDBTime = 134,
  adDBTimeStamp = 135,
  adVarChar = 200,
  adLongVarChar = 201,
  adVarWChar = 202,
  adLongVarWChar = 203,
  adVarBinary = 204,
  adLongVarBinary = 205,
};

enum AdoFieldAttribute : int32_t {
  adFldFixed = 0x10,
  adFldIsNullable = 0x20,
  adFldMayBeNull = 0x40,
  adFldLong = 0x80,  // the value is read in pieces with GetChunk
};

enum AdoFieldStatus : int32_t {
  adFieldOK = 0,
  adFieldCantConvertValue = 2,
  adFieldIsNull = 3,
  adFieldTruncated = 4,
  adFieldSignMismatch = 5,
  adFieldDataOverflow = 6,
  adFieldUnavailable = 8,
};
