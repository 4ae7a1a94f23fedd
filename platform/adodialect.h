// SQL dialect help for data sources whose driver is not an Access driver:
// the program always writes Access date literals and standard SQL texts
// (a doubled quote the only escape). Chosen by what the driver says it is,
// not by the data-access layer's database types, which this layer does not
// know; those live in dataaccess/dbtype.h.
#pragma once

#include <string>

// Rewrites every Access date literal "#DD-MMM-YYYY#" (day of one or two
// digits, English month abbreviation in any case) that stands outside a
// quoted string ('...' or "...", a doubled quote escaping itself) into the
// ODBC date escape "{d 'YYYY-MM-DD'}". Anything else, an impossible date
// included, is left as it is.
std::string AdoRewriteAccessDates(const std::string& sql);

// The statement each new session of the DBMS named dbmsName (SQL_DBMS_NAME)
// runs first, so that it reads a quoted text as standard SQL does; nullptr
// for a DBMS that does so always. MySQL-family servers (the name holds
// "MySQL" or "MariaDB", in any case) take a backslash in a quoted text as
// an escape unless their SQL mode says NO_BACKSLASH_ESCAPES; PostgreSQL
// (the name holds "PostgreSQL") does so when standard_conforming_strings is
// off, which a server, a database or a role may set.
const char* AdoSessionSetupStatement(const std::string& dbmsName);
