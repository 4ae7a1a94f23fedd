// The output folder an attendance cache belongs to: the real path of the one
// output folder whose importer its export marks describe, kept in the
// one-row table CACHE_OWNER, made by the first record (so a cache never
// recorded keeps the tables it had). Statement failures raise
// sqlite::SqlError (an XException).
#pragma once

#include <string>

namespace sqlite {
class Database;
}  // namespace sqlite

// The recorded folder as it was recorded (UTF-8); "" when none is.
std::string ReadAttendanceCacheOwner(sqlite::Database& database);
// Records the folder in place of any other; belongs in the caller's
// transaction, which commits or rolls it back with the rest.
void RecordAttendanceCacheOwner(sqlite::Database& database, const std::string& folder);
