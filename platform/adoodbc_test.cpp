/*
 * Runs the ODBC connection and its recordsets against SQLite databases through the driver manager,
 * and checks opening, failures, column types, cursor movement and the reading of odd, wide and
 * long values. The suite class registers its shared data sources first; a test that needs other
 * data creates its own database and data source before it connects. From there the usual path is
 * Connect, then Query for one statement on a fresh recordset, then fields read from the current
 * row. Databases hold UTF-8, while names, statements and narrow texts on the program's side are
 * Windows-1252, so expected texts are written with escapes such as \xE9. Shown puts a value's type
 * in front of its text, so that a wrong width fails like a wrong number.
 */
#include "platform/adoodbc.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "platform/tests/odbcsuitetest.h"
#include "platform/tests/odbctestsupport.h"

namespace {

// The second row of typed names only t and gives it NULL, so it is null in all columns; tests step
// to it from the full first row. people has three rows, with ids, names and dates that tests count
// and filter on, so a change here changes expected results further down.
const char kMainSchema[] = R"sql(
CREATE TABLE marker (name TEXT);
INSERT INTO marker VALUES ('main');
CREATE TABLE typed (
  t TEXT, i INTEGER, r REAL, n NUMERIC, d DATE, dt DATETIME, tm TIME, b BLOB,
  vc VARCHAR(10), c CHAR(5), dec DECIMAL(10,2), bo BOOLEAN, bi BIGINT, si SMALLINT,
  ti TINYINT, ts TIMESTAMP, lvc LONGVARCHAR);
INSERT INTO typed VALUES ('café', 42, 2.5, 12.5, '2013-10-02', '2013-10-02 12:30:00',
  '12:34:56', x'0102ff', 'abc', 'ab', 12.5, 1, 12345678901, -3, 4,
  '2013-10-02 01:02:03.5', 'long');
INSERT INTO typed (t) VALUES (NULL);
CREATE TABLE people (id INTEGER, name TEXT, born DATE);
INSERT INTO people VALUES (1, 'Ann', '2013-10-01');
INSERT INTO people VALUES (2, 'Bob', '2013-10-02');
INSERT INTO people VALUES (3, 'Cléo', '2013-10-03');
CREATE TABLE empty (id INTEGER);
CREATE TABLE "naïve" ("prénom" TEXT);
INSERT INTO "naïve" VALUES ('€ and ā');
)sql";

// One data source per test process: the ODBC configuration is in force
// before the first ODBC call and stays for the whole suite.
class AdoOdbcTest : public OdbcSuiteTest<AdoOdbcTest> {
 public:
  // bridge_missing points at a file that is not created, which makes the open fail in the driver
  // instead of at the lookup of the name. other.db gets no data source: only its path is used,
  // inside a name that must not open it.
  static void AddSources(OdbcTestSource& source) {
    mainPath_ = source.CreateDatabase("main.db", kMainSchema);
    otherPath_ = source.CreateDatabase(
        "other.db", "CREATE TABLE marker (name TEXT); INSERT INTO marker VALUES ('other');");
    source.AddDataSource("bridge_main", mainPath_);
    source.AddDataSource("bridge_missing", source.PathOf("missing.db"));
  }

 protected:
  static std::unique_ptr<AdoOdbcConnection> Connect(const std::string& dataSource = "bridge_main") {
    auto connection = std::make_unique<AdoOdbcConnection>();
    // Set before Open, since the mode is something the driver is asked for while connecting. A
    // failed open raises, so a caller gets either an open connection or an exception.
    connection->SetMode(adModeRead);
    connection->Open(dataSource, "", "", 0);
    return connection;
  }

  // As the data-access layer runs its queries: client cursor, static, read-only.
  static std::unique_ptr<AdoRecordset> Query(AdoConnection& connection, const std::string& sql,
                                             int32_t cursorType = adOpenStatic,
                                             int32_t location = adUseClient) {
    std::unique_ptr<AdoRecordset> rs = connection.CreateRecordset();
    // The location goes in before Open because it decides the cursor: with adUseClient the result
    // is static even when cursorType asks for adOpenForwardOnly. A test that wants a forward-only
    // cursor has to pass adUseServer as well.
    rs->SetCursorLocation(location);
    rs->Open(sql, cursorType, adLockReadOnly, adCmdText);
    return rs;
  }

  // The temporary recordset lives until the end of the whole expression, so the field is still
  // attached to its row while the text is copied into the result.
  static std::string MarkerOf(AdoConnection& connection) {
    return Query(connection, "SELECT name FROM marker")->Field(0).Value().BstrText();
  }

  static inline std::string mainPath_;
  static inline std::string otherPath_;
};

TEST_F(AdoOdbcTest, OpensAndClosesTheDataSource) {
  std::unique_ptr<AdoOdbcConnection> connection = Connect();
  EXPECT_EQ(connection->State(), adStateOpen);
  EXPECT_TRUE(connection->Errors().empty());
  EXPECT_FALSE(connection->IsAccessDriver());
  // SQLite's driver says it keeps names as written, bare or quoted.
  EXPECT_EQ(connection->IdentifierCase(false), adIdentifierCaseSensitive);
  EXPECT_EQ(connection->IdentifierCase(true), adIdentifierCaseSensitive);
  EXPECT_EQ(MarkerOf(*connection), "main");
  connection->Close();
  EXPECT_EQ(connection->State(), adStateClosed);
  // The identifier case is an answer of the open session, so after Close it falls back to unknown
  // and does not keep the last driver's answer.
  EXPECT_EQ(connection->IdentifierCase(false), adIdentifierCaseUnknown);
  // Closing twice is an error, not a no-op: a caller that is unsure has to look at State first.
  EXPECT_THROW(connection->Close(), AdoError);
  EXPECT_THROW(Query(*connection, "SELECT 1"), AdoError);
  connection->Open("bridge_main", "", "");  // the same object opens again
  EXPECT_EQ(MarkerOf(*connection), "main");
}

TEST_F(AdoOdbcTest, ConnectionFailuresCarryTheProviderRecords) {
  struct Case {
    const char* name;
    std::string dataSource;
    const char* sqlState;  // of the first record; null: a failure of the layer itself
  };
  // ODBC limits a data source name to 32 characters. "bridge_main;Database=/x" has 23, so it is
  // looked up whole and not found (IM002); the same start followed by the full path of other.db
  // passes the limit and is refused for its length (HY090).
  const Case kCases[] = {
      {"unknown data source", "no_such_dsn", "IM002"},
      {"database file missing", "bridge_missing", "HY000"},
      // The value is a name, never keys: the data source named with ';' in
      // it does not exist, and no other file is opened.
      {"keys in the name", "bridge_main;Database=/x", "IM002"},
      {"longer than any data source name", "bridge_main;Database=" + otherPath_, "HY090"},
      {"a later key in the name", "x;Data Source=bridge_main", "IM002"},
      {"blanks around the name", " bridge_main ", "IM002"},
      {"no data source", "", nullptr},
  };
  // Each case has a connection of its own, so the records counted in Errors() can only come from
  // that attempt.
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    AdoOdbcConnection connection;
    try {
      connection.Open(c.dataSource, "", "");
      FAIL() << "the connection opened";
    } catch (const AdoError& e) {
      // An empty name is refused by the layer with its own number. No driver record exists then,
      // so both the SQLSTATE and the connection's list stay out of it.
      if (c.sqlState == nullptr) {
        EXPECT_EQ(e.Number(), kAdoErrInvalidArgument);
        EXPECT_TRUE(connection.Errors().empty());
      } else {
        // An ASSERT, because the next line indexes the first record.
        ASSERT_FALSE(e.Errors().empty());
        EXPECT_EQ(e.Errors()[0].sqlState, c.sqlState);
        EXPECT_NE(e.Description().find(std::string("SQLSTATE ") + c.sqlState), std::string::npos)
            << e.Description();
        // The records travel with the exception and also stay on the connection, where a caller
        // that no longer has the exception can read them.
        EXPECT_EQ(connection.Errors().size(), e.Errors().size());
      }
    }
    EXPECT_EQ(connection.State(), adStateClosed);
  }
  // NoCreat: the failed attempt left no empty database behind.
  EXPECT_FALSE(std::filesystem::exists(source_->PathOf("missing.db")));
}

TEST_F(AdoOdbcTest, ColumnsGetTheirTypesAndValues) {
  std::unique_ptr<AdoOdbcConnection> connection = Connect();
  std::unique_ptr<AdoRecordset> rs = Query(*connection, "SELECT * FROM typed");
  struct Case {
    const char* column;
    int32_t type;
    bool isLong;
    uint16_t vt;
  };
  // As the SQLite driver describes its declared types: NUMERIC as a double,
  // CHAR and DECIMAL as VARCHAR, TEXT as long text, BLOB as fixed binary.
  const Case kCases[] = {
      {"t", adLongVarChar, true, VT_BSTR},   {"i", adInteger, false, VT_I4},
      {"r", adDouble, false, VT_R8},         {"n", adDouble, false, VT_R8},
      {"d", adDBDate, false, VT_DATE},       {"dt", adDBTimeStamp, false, VT_DATE},
      {"tm", adDBTime, false, VT_DATE},      {"b", adBinary, false, VT_ARRAY | VT_UI1},
      {"vc", adVarChar, false, VT_BSTR},     {"c", adVarChar, false, VT_BSTR},
      {"dec", adVarChar, false, VT_BSTR},    {"bo", adBoolean, false, VT_BOOL},
      {"bi", adBigInt, false, VT_I8},        {"si", adSmallInt, false, VT_I2},
      {"ti", adTinyInt, false, VT_I1},       {"ts", adDBTimeStamp, false, VT_DATE},
      {"lvc", adLongVarChar, true, VT_BSTR},
  };
  // Ties the table to the schema: a column added to typed needs a row here too, or the test stops
  // at this point.
  ASSERT_EQ(rs->FieldCount(), static_cast<int32_t>(std::size(kCases)));
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.column);
    AdoField field = rs->Field(c.column);
    EXPECT_EQ(field.Name(), c.column);
    EXPECT_EQ(field.Type(), c.type);
    EXPECT_EQ((field.Attributes() & adFldLong) != 0, c.isLong);
    EXPECT_EQ(field.Value().Type(), c.vt);
    EXPECT_EQ(field.Status(), adFieldOK);
  }
  EXPECT_EQ(rs->Field("t").Value().BstrText(), "caf\xE9");
  EXPECT_EQ(rs->Field("i").Value().I4(), 42);
  EXPECT_DOUBLE_EQ(rs->Field("r").Value().R8(), 2.5);
  EXPECT_DOUBLE_EQ(rs->Field("n").Value().R8(), 12.5);
  EXPECT_DOUBLE_EQ(rs->Field("d").Value().Date(), AdoOleDate(2013, 10, 2));
  EXPECT_DOUBLE_EQ(rs->Field("dt").Value().Date(), AdoOleDate(2013, 10, 2, 12, 30));
  // A time without a date lies on 30 December 1899, day zero of OLE dates, so the value is a bare
  // fraction of a day: 12:34:56 is 45296 of 86400 seconds, about 0.524259.
  EXPECT_DOUBLE_EQ(rs->Field("tm").Value().Date(), AdoOleDate(1899, 12, 30, 12, 34, 56));
  EXPECT_DOUBLE_EQ(rs->Field("ts").Value().Date(), AdoOleDate(2013, 10, 2, 1, 2, 3, 500));
  EXPECT_EQ(rs->Field("b").Value().Bytes(), (std::vector<uint8_t>{0x01, 0x02, 0xFF}));
  EXPECT_EQ(rs->Field("b").ActualSize(), 3);
  EXPECT_EQ(rs->Field("vc").Value().BstrText(), "abc");
  // The text is the stored number as it is, not padded to the two decimals of DECIMAL(10,2).
  EXPECT_EQ(rs->Field("dec").Value().BstrText(), "12.5");
  // A true VT_BOOL is -1, all bits set, so a comparison with 1 would fail.
  EXPECT_EQ(rs->Field("bo").Value().BoolVal(), -1);
  EXPECT_EQ(rs->Field("bi").Value().I8(), 12345678901);
  EXPECT_EQ(rs->Field("si").Value().I2(), -3);
  EXPECT_EQ(rs->Field("ti").Value().I1(), 4);

  rs->MoveNext();  // the row of nulls
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.column);
    EXPECT_TRUE(rs->Field(c.column).Value().IsNull());
    EXPECT_EQ(rs->Field(c.column).ActualSize(), 0);
  }
  // A chunk of a null value is null too, neither an empty text nor an error.
  EXPECT_TRUE(rs->Field("t").GetChunk(10).IsNull());
}

TEST_F(AdoOdbcTest, TextTravelsInWindows1252) {
  std::unique_ptr<AdoOdbcConnection> connection = Connect();
  // Stored as UTF-8; the name and the value arrive in the program's code
  // page, with the nearest letter for what it cannot show.
  std::unique_ptr<AdoRecordset> rs = Query(*connection, "SELECT * FROM \"na\xEFve\"");
  EXPECT_EQ(rs->Field(0).Name(), "pr\xE9nom");
  // The euro sign has a place in Windows-1252 (0x80) but ā has none and becomes a plain a. That
  // loss belongs to BstrText alone; Bstr, read next, still has both characters.
  EXPECT_EQ(rs->Field(0).Value().BstrText(), "\x80 and a");
  EXPECT_EQ(rs->Field(0).Value().Bstr(), u"\u20ac and \u0101");
  // The statement text is Windows-1252 too.
  rs = Query(*connection, "SELECT id FROM people WHERE name = 'Cl\xE9o'");
  ASSERT_EQ(rs->RecordCount(), 1);
  EXPECT_EQ(rs->Field("id").Value().I4(), 3);
}

TEST_F(AdoOdbcTest, LongTextReadsInChunks) {
  std::string text;
  // 5000 characters, half of them é, which takes two bytes in UTF-8: 7500 bytes. The statement
  // joins the text to itself, so the value has 10000 characters in 15000 bytes, and ActualSize
  // must report the characters.
  for (int i = 0; i < 5000; ++i) {
    text += i % 2 == 0 ? "\xE9" : "x";
  }
  AdoOdbcConnection connection;
  connection.Open("bridge_main", "", "");
  std::unique_ptr<AdoRecordset> rs =
      Query(connection, "SELECT '" + text + "' || '" + text + "' AS v");
  AdoField field = rs->Field(0);
  EXPECT_EQ(field.Value().BstrText(), text + text);
  EXPECT_EQ(field.ActualSize(), 10000);

  std::unique_ptr<AdoRecordset> longRs = Query(connection, "SELECT t FROM typed");
  AdoField t = longRs->Field(0);
  ASSERT_NE(t.Attributes() & adFldLong, 0);
  EXPECT_EQ(t.ActualSize(), 4);
  // GetChunk keeps a position within the value: of the four characters the first call takes three,
  // the second gets the one left although it asks for three, and the third gets null. A read loop
  // can therefore end on null.
  EXPECT_EQ(t.GetChunk(3).BstrText(), "caf");
  EXPECT_EQ(t.GetChunk(3).BstrText(), "\xE9");
  EXPECT_TRUE(t.GetChunk(3).IsNull());  // nothing left
  longRs->MoveFirst();                  // a move starts the value again
  // The same AdoField serves after the move, as it reads the recordset's current row. A chunk of
  // ActualSize characters is the whole value.
  EXPECT_EQ(t.GetChunk(t.ActualSize()).BstrText(), "caf\xE9");
  EXPECT_THROW(longRs->Field("i").GetChunk(1), AdoError);  // not a long field
}

// A value as the tests compare it: its VT code and a text of it.
std::string Shown(const AdoVariant& value) {
  char text[64] = "";
  switch (value.Type()) {
    case VT_BSTR:
      return "text " + value.BstrText();
    case VT_DATE:
      // Six decimals of a day are steps of 0.0864 seconds, enough to tell whole seconds apart:
      // 12:34 is 45240 / 86400 and shows as 0.523611.
      std::snprintf(text, sizeof text, "date %.6f", value.Date());
      return text;
    case VT_R8:
      // Seventeen significant digits tell any two different doubles apart, so equal texts mean
      // equal values.
      std::snprintf(text, sizeof text, "r8 %.17g", value.R8());
      return text;
    case VT_I1:
      return "i1 " + std::to_string(value.I1());
    case VT_I2:
      return "i2 " + std::to_string(value.I2());
    case VT_I4:
      return "i4 " + std::to_string(value.I4());
    case VT_I8:
      return "i8 " + std::to_string(value.I8());
    case VT_ARRAY | VT_UI1:
      // Only the length is shown, so two arrays of the same size compare as equal; a test that
      // cares about the bytes has to read them itself.
      return "bytes " + std::to_string(value.Bytes().size());
    case VT_NULL:
      return "null";
    default:
      // Types without a case show their number only. A VT_BOOL, for example, reads "vt 11" whether
      // it is true or false.
      return "vt " + std::to_string(value.Type());
  }
}

// Values are read into bound buffers a row at a time; a value that does not
// fit (or any warning) makes the row be read again value by value. Either
// way the values are those a value-by-value read gives, odd ones included.
TEST_F(AdoOdbcTest, BoundBuffersReadWhatAValueByValueReadGives) {
  const std::string k255(255, 'a'), k256(256, 'b'), k300(300, 'c');
  std::string astral;  // U+1F600 as UTF-8, 128 times: 256 UTF-16 units, 128 "?"
  for (int i = 0; i < 128; ++i) astral += "\xF0\x9F\x98\x80";
  const std::string schema =
      "CREATE TABLE odd (k INTEGER, v5 VARCHAR(5), t TEXT, d DATE, tm TIME, ts TIMESTAMP,"
      " i INTEGER, b BLOB, r REAL);"
      "INSERT INTO odd VALUES (1, 'abcdefgh', '" +
      k255 +
      "', 'notadate', 'bad', 'x', 'abc',"
      " x'00ff', 'n/a');"
      "INSERT INTO odd VALUES (2, '" +
      k300 + "', '" + k256 +
      "', '2013-13-45', '25:61:00',"
      " '2013-02-30 24:00:00', 99999999999, NULL, 1e400);"
      "INSERT INTO odd VALUES (3, '', '" +
      astral +
      "', '20131002', '12:34',"
      " '2013-10-02T01:02:03', -3.7, x'', -0.0);"
      "INSERT INTO odd VALUES (4, NULL, 'caf\xC3\xA9', 2456567.5, 0.5, 1381000000, '0x10',"
      " 'text', '1,5');";
  // The database and its data source have to exist before Connect, which looks the name up.
  source_->CreateDatabase("odd.db", schema);
  source_->AddDataSource("bridge_odd", source_->PathOf("odd.db"));
  std::unique_ptr<AdoOdbcConnection> connection = Connect("bridge_odd");
  std::unique_ptr<AdoRecordset> rs = Query(*connection, "SELECT * FROM odd ORDER BY k");
  ASSERT_EQ(rs->RecordCount(), 4);

  struct Case {
    const char* column;
    // Strings, not pointers, because one expected text is built from k300 in a temporary that is
    // gone once the table is initialised.
    std::string rows[4];  // Shown of each row's value
  };
  // What the driver makes of values that do not suit their column. Text that is no date or number
  // gives null, with the status still adFieldOK. -3.7 loses its fraction, '0x10' reads as 16, and
  // '1,5' stops at the comma and gives 1. In ts, 01:02:03 is 3723 / 86400, hence the .043090.
  // SQLite does not enforce VARCHAR(5), so v5 returns 8 and even 300 characters whole.
  const Case kCases[] = {
      {"v5", {"text abcdefgh", ("text " + k300).c_str(), "text ", "null"}},
      {"d", {"null", "null", "null", "null"}},
      {"tm", {"null", "null", "date 0.523611", "date 0.208333"}},
      {"ts", {"null", "null", "date 41549.043090", "null"}},
      {"i", {"null", "i8 99999999999", "i4 -3", "i4 16"}},
      {"b", {"bytes 2", "null", "bytes 0", "bytes 4"}},
      {"r", {"null", "r8 inf", "r8 0", "r8 1"}},
  };
  std::vector<std::string> texts;
  for (int row = 0; row < 4; ++row, rs->MoveNext()) {
    SCOPED_TRACE(row + 1);
    for (const Case& c : kCases) {
      EXPECT_EQ(rs->Field(c.column).Status(), adFieldOK) << c.column;
      EXPECT_EQ(Shown(rs->Field(c.column).Value()), c.rows[row]) << c.column;
    }
    // t is compared apart from the table because its rows are built from the long strings above.
    // In the third row each emoji becomes one '?', not one for each of its two UTF-16 units, hence
    // 128.
    texts.push_back(rs->Field("t").Value().BstrText());
  }
  EXPECT_EQ(texts, (std::vector<std::string>{k255, k256, std::string(128, '?'), "caf\xE9"}));
  // Back to the third row for its UTF-16 form, since the question marks of BstrText cannot show
  // whether the pairs arrived intact.
  rs->MoveFirst();
  rs->MoveNext();
  rs->MoveNext();
  const std::u16string smiles = rs->Field("t").Value().Bstr();
  EXPECT_EQ(smiles.size(), 256u);
  // Units 254 and 255 are the two halves of the 128th emoji. A part that ended between them, or
  // gave its last unit up to a terminator, would leave half a pair here.
  EXPECT_EQ(smiles.substr(254), u"\U0001F600") << "the last pair survives the buffer's end";
}

// SQLite keeps 64-bit integers whatever the declared type: each reaches the
// layer whole, as the narrowest variant that holds it, never its low bits.
TEST_F(AdoOdbcTest, IntegersAreReadAtFullWidth) {
  source_->CreateDatabase(
      "wide.db",
      "CREATE TABLE wide (k INTEGER, i INTEGER, si SMALLINT, ti TINYINT, bi BIGINT);"
      "INSERT INTO wide VALUES (1, 4294967297, 4294967297, 300, 4294967297);"
      "INSERT INTO wide VALUES (2, -2147483649, -40000, -129, 7);"
      "INSERT INTO wide VALUES (3, 2147483647, 32767, 127, -9223372036854775808);"
      "INSERT INTO wide VALUES (4, -2147483648, 70000, -200, 9223372036854775807);");
  source_->AddDataSource("bridge_wide", source_->PathOf("wide.db"));
  std::unique_ptr<AdoOdbcConnection> connection = Connect("bridge_wide");
  struct Case {
    const char* column;
    const char* rows[4];  // "vt value" of each row
  };
  // The column's type sets the least width and the value can only widen it: 7 in bi stays i8,
  // while in ti 127 is i1 and 300 is i2. Cut to the declared size, 4294967297 (2^32 + 1) would
  // read as 1 in i, 300 as 44 in ti, and 70000 as 4464 in si. -2147483649 is one below the 32-bit
  // range and so becomes i8.
  const Case kCases[] = {
      {"i", {"i8 4294967297", "i8 -2147483649", "i4 2147483647", "i4 -2147483648"}},
      {"si", {"i8 4294967297", "i4 -40000", "i2 32767", "i4 70000"}},
      {"ti", {"i2 300", "i2 -129", "i1 127", "i2 -200"}},
      {"bi", {"i8 4294967297", "i8 7", "i8 -9223372036854775808", "i8 9223372036854775807"}},
  };
  // The snapshot and the forward-only cursor must both give full width. The location changes along
  // with the type, because a client cursor would be static in both rounds.
  for (const int32_t cursor : {adOpenStatic, adOpenForwardOnly}) {
    SCOPED_TRACE(cursor);
    std::unique_ptr<AdoRecordset> rs = Query(*connection, "SELECT * FROM wide ORDER BY k", cursor,
                                             cursor == adOpenStatic ? adUseClient : adUseServer);
    for (int row = 0; row < 4; ++row, rs->MoveNext()) {
      SCOPED_TRACE(row + 1);
      ASSERT_FALSE(rs->Eof());
      for (const Case& c : kCases) {
        EXPECT_EQ(Shown(rs->Field(c.column).Value()), c.rows[row]) << c.column;
      }
    }
    EXPECT_TRUE(rs->Eof());
  }
}

// A long value costs time in proportion to its length: read in parts of a
// few kilobytes, each of which makes the driver convert the whole rest of
// the value, 8 MB took close to a minute.
TEST_F(AdoOdbcTest, LongValuesReadInLinearTime) {
  // 8388608 bytes. A third of it, 2796202, is the number of "xé" pairs in t: hex(zeroblob(n))
  // gives n times "00", and replace turns each into a pair of two characters and three bytes. t so
  // has 5592404 characters in 8388606 bytes. The zeroblob first put in b is replaced by the UPDATE
  // with the bytes of t twice over, 16777212 in all.
  constexpr int kBytes = 8 << 20;
  // Two bytes of UTF-8 for every other character, so the wide read converts.
  source_->CreateDatabase("long.db",
                          "CREATE TABLE long (t TEXT, b BLOB);"
                          "INSERT INTO long VALUES (substr(replace(hex(zeroblob(" +
                              std::to_string(kBytes / 3) + ")), '00', 'x\xC3\xA9'), 1, " +
                              std::to_string(kBytes / 3 * 2) +
                              "),"
                              " zeroblob(" +
                              std::to_string(kBytes) +
                              "));"
                              "UPDATE long SET b = CAST(t || t AS BLOB);");
  source_->AddDataSource("bridge_long", source_->PathOf("long.db"));
  std::string expected;
  for (int i = 0; i < kBytes / 3; ++i) expected += "x\xE9";
  struct Case {
    const char* name;
    int32_t cursor;
    int32_t location;
  };
  const Case kCases[] = {{"snapshot", adOpenStatic, adUseClient},
                         {"forward-only", adOpenForwardOnly, adUseServer}};
  std::unique_ptr<AdoOdbcConnection> connection = Connect("bridge_long");
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The clock starts before Query, so the reading is counted whether a cursor does it while
    // opening or when the value is asked for.
    const auto start = std::chrono::steady_clock::now();
    std::unique_ptr<AdoRecordset> rs =
        Query(*connection, "SELECT t, b FROM long", c.cursor, c.location);
    const std::u16string text = rs->Field("t").Value().Bstr();
    const std::vector<uint8_t> bytes = rs->Field("b").Value().Bytes();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(text.size(), static_cast<size_t>(kBytes / 3 * 2));
    // EXPECT_TRUE on the comparison, since EXPECT_EQ would print both texts of over five million
    // characters when they differ.
    EXPECT_TRUE(Utf16ToWin1252(text.data(), text.size()) == expected);
    // Has to hold before the next line takes the first six bytes.
    ASSERT_EQ(bytes.size(), static_cast<size_t>(kBytes / 3 * 3 * 2));
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 6), "x\xC3\xA9x\xC3\xA9");
    // Well under a second here; the read in small parts took a minute.
    EXPECT_LT(seconds, 10.0);
  }
}

// A snapshot larger than the row store's limit in memory reads the same
// values as one held whole, and counts the same rows.
TEST_F(AdoOdbcTest, ASnapshotBeyondTheMemoryLimitReadsTheSameRows) {
  std::unique_ptr<AdoOdbcConnection> connection = Connect();
  // Lists the row count, then the type, text and size of each field in two passes over the rows.
  // The second pass starts from Eof, so going back to the first row and reading again is covered
  // as well.
  auto dump = [&](const std::string& sql) {
    std::unique_ptr<AdoRecordset> rs = Query(*connection, sql);
    std::vector<std::string> values{std::to_string(rs->RecordCount())};
    // An empty result has Bof set, and MoveFirst would raise on it, so the passes are skipped and
    // the list holds just the count. After a pass over real rows Bof is false and the second one
    // runs.
    for (int pass = 0; pass < 2 && !rs->Bof(); ++pass) {
      for (rs->MoveFirst(); !rs->Eof(); rs->MoveNext()) {
        for (int32_t i = 0; i < rs->FieldCount(); ++i) {
          values.push_back(Shown(rs->Field(i).Value()) + "/" +
                           std::to_string(rs->Field(i).ActualSize()));
        }
      }
    }
    return values;
  };
  const std::string kQueries[] = {
      "SELECT * FROM typed",
      "SELECT p.id, p.name, p.born, t.t, t.b FROM people p, typed t ORDER BY p.id",
      "SELECT id FROM empty",
  };
  for (const std::string& sql : kQueries) {
    SCOPED_TRACE(sql);
    const std::vector<std::string> whole = dump(sql);
    // One byte puts practically any row over the limit. The setting is a default of the class, not
    // of one recordset, so it is put back after the dump; otherwise the next query's "whole" list
    // would be read under it too.
    AdoRowStore::SetDefaultSpillBytes(1);
    const std::vector<std::string> spilled = dump(sql);
    AdoRowStore::SetDefaultSpillBytes(AdoRowStore::kDefaultSpillBytes);
    EXPECT_EQ(spilled, whole);
  }
}

// Texts are fetched narrow where the driver gives wide ones too, and only
// plain ASCII is taken from the narrow buffer: every other value (letters
// outside ASCII, bytes that are no UTF-8, a '?' that may stand for a lost
// letter) reads as the wide read of the first row gives it.
TEST_F(AdoOdbcTest, NarrowFetchesGiveWhatTheWideReadGives) {
  // SQL expressions, not texts: they go into the INSERT as they stand, so a value can be a blob, a
  // number or a null. x'E9' is a lone byte that is no UTF-8, x'41C3' ends inside a character, and
  // others hold a zero byte. 'last' follows them all, to show that a plain row still reads right
  // after the odd ones.
  const char* const kValues[] = {
      "'plain'",
      "'caf\xC3\xA9'",
      "CAST(x'E9' AS TEXT)",
      "CAST(x'41C3' AS TEXT)",
      "'a?b'",
      "'\xE2\x82\xAC \xC4\x81'",
      "''",
      "NULL",
      "'e\xCC\x81t\xC3\xA9'",
      "x'414243'",
      "x'00'",
      "x'4100'",
      "'A' || char(0) || 'B'",
      "12.5",
      "1e300",
      "-0.0",
      "42",
      "'last'",
  };
  // DECIMAL is a text column to the driver that keeps numbers as numbers.
  std::string sql = "CREATE TABLE texts (k INTEGER, v TEXT, w VARCHAR(8), n DECIMAL(10,2));";
  // k is the index in kValues, so rows ordered by k line up with wide[i]. Each value goes into
  // three columns, as the driver describes them differently: v as long text, w and n as VARCHAR.
  for (size_t i = 0; i < std::size(kValues); ++i) {
    sql += "INSERT INTO texts VALUES (" + std::to_string(i) + ", " + kValues[i] + ", " +
           kValues[i] + ", " + kValues[i] + ");";
  }
  source_->CreateDatabase("texts.db", sql);
  source_->AddDataSource("bridge_texts", source_->PathOf("texts.db"));
  // Each value alone, as the first row a connection reads: wide.
  std::vector<std::string> wide;
  for (size_t i = 0; i < std::size(kValues); ++i) {
    std::unique_ptr<AdoOdbcConnection> connection = Connect("bridge_texts");
    std::unique_ptr<AdoRecordset> rs =
        Query(*connection, "SELECT v, w, n FROM texts WHERE k = " + std::to_string(i));
    wide.push_back(Shown(rs->Field(0).Value()) + "|" + Shown(rs->Field(1).Value()) + "|" +
                   Shown(rs->Field(2).Value()));
  }
  std::unique_ptr<AdoOdbcConnection> connection = Connect("bridge_texts");
  // All 18 rows now come through one connection, so those after the first can arrive narrow; they
  // must match what was read wide one at a time.
  for (const int32_t cursor : {adOpenStatic, adOpenForwardOnly}) {
    SCOPED_TRACE(cursor);
    std::unique_ptr<AdoRecordset> rs =
        Query(*connection, "SELECT v, w, n FROM texts ORDER BY k", cursor,
              cursor == adOpenStatic ? adUseClient : adUseServer);
    for (size_t i = 0; i < std::size(kValues); ++i, rs->MoveNext()) {
      ASSERT_FALSE(rs->Eof());
      EXPECT_EQ(Shown(rs->Field(0).Value()) + "|" + Shown(rs->Field(1).Value()) + "|" +
                    Shown(rs->Field(2).Value()),
                wide[i])
          << kValues[i];
      // The bytes kept of a plain ASCII text are the text.
      for (int32_t f = 0; f < 3; ++f) {
        AdoValueView kept;
        std::u16string_view view;
        rs->Field(f).Peek(&kept);
        // ascii promises that the kept bytes are the whole text, with nothing left to convert.
        // TextView returns false for such a value, so code that wants a UTF-16 view needs another
        // way to the text when it gets no view.
        if (kept.status == adFieldOK && kept.ascii) {
          EXPECT_EQ("text " + std::string(kept.text), Shown(rs->Field(f).Value())) << kValues[i];
          EXPECT_FALSE(rs->Field(f).TextView(&view));
        }
      }
    }
  }
}

TEST_F(AdoOdbcTest, StaticCursorCountsAndRewinds) {
  std::unique_ptr<AdoOdbcConnection> connection = Connect();
  std::unique_ptr<AdoRecordset> rs = Query(*connection, "SELECT id FROM people ORDER BY id");
  EXPECT_EQ(rs->CursorType(), adOpenStatic);
  EXPECT_EQ(rs->RecordCount(), 3);
  // Open already stands on the first row, so the loop below reads before it moves.
  EXPECT_FALSE(rs->Bof());
  std::vector<int32_t> ids;
  for (; !rs->Eof(); rs->MoveNext()) {
    ids.push_back(rs->Field(0).Value().I4());
  }
  EXPECT_EQ(ids, (std::vector<int32_t>{1, 2, 3}));
  EXPECT_THROW(rs->MoveNext(), AdoError);
  // Past the last row the value raises, but Status still says adFieldOK: only Eof tells that there
  // is no row to read.
  EXPECT_THROW(rs->Field(0).Value(), AdoError);  // no current record
  EXPECT_EQ(rs->Field(0).Status(), adFieldOK);
  // A static cursor can go back to the first row even from Eof.
  rs->MoveFirst();
  EXPECT_FALSE(rs->Eof());
  EXPECT_EQ(rs->Field(0).Value().I4(), 1);

  // The snapshot outlives its connection.
  connection->Close();
  // Its rows are already read, so the recordset stays open and keeps moving without the
  // connection.
  EXPECT_EQ(rs->State(), adStateOpen);
  rs->MoveNext();
  // The column is called id: names are matched without regard to case.
  EXPECT_EQ(rs->Field("ID").Value().I4(), 2);
}

TEST_F(AdoOdbcTest, ForwardOnlyCursorReadsAsItGoes) {
  std::unique_ptr<AdoOdbcConnection> connection = Connect();
  std::unique_ptr<AdoRecordset> rs =
      Query(*connection, "SELECT id FROM people ORDER BY id", adOpenForwardOnly, adUseServer);
  EXPECT_EQ(rs->CursorType(), adOpenForwardOnly);
  // The number of rows is not known while they are still being read, so -1 stands for "unknown"; a
  // caller must not take it for a count.
  EXPECT_EQ(rs->RecordCount(), -1);
  rs->MoveFirst();  // already on the first row
  EXPECT_EQ(rs->Field(0).Value().I4(), 1);
  rs->MoveNext();
  EXPECT_EQ(rs->Field(0).Value().I4(), 2);
  // Once the cursor has left the first row it cannot return, so MoveFirst raises here where it did
  // nothing above.
  EXPECT_THROW(rs->MoveFirst(), AdoError);
  rs->MoveNext();
  rs->MoveNext();
  EXPECT_TRUE(rs->Eof());
  EXPECT_THROW(rs->MoveNext(), AdoError);

  // A client cursor is always static, whatever type Open asks for.
  rs = Query(*connection, "SELECT id FROM people", adOpenForwardOnly, adUseClient);
  EXPECT_EQ(rs->CursorType(), adOpenStatic);
  EXPECT_EQ(rs->RecordCount(), 3);

  // Closing the connection ends a forward-only cursor that still reads.
  rs = Query(*connection, "SELECT id FROM people", adOpenForwardOnly, adUseServer);
  connection->Close();
  // Unlike a snapshot, this recordset still needs the connection for its next row, so it ends up
  // closed and further moves raise.
  EXPECT_EQ(rs->State(), adStateClosed);
  EXPECT_THROW(rs->MoveNext(), AdoError);
}

TEST_F(AdoOdbcTest, EmptyResultIsAtBothEnds) {
  std::unique_ptr<AdoOdbcConnection> connection = Connect();
  struct Case {
    int32_t cursorType;
    int32_t location;
    int64_t recordCount;
  };
  const Case kCases[] = {{adOpenStatic, adUseClient, 0}, {adOpenForwardOnly, adUseServer, -1}};
  // Bof and Eof together mark a result without rows. The recordset is open and knows its one
  // column, but both moves and the value raise, so a caller has to test Eof before it moves or
  // reads.
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.cursorType);
    std::unique_ptr<AdoRecordset> rs =
        Query(*connection, "SELECT id FROM empty", c.cursorType, c.location);
    EXPECT_EQ(rs->State(), adStateOpen);
    EXPECT_TRUE(rs->Eof());
    EXPECT_TRUE(rs->Bof());
    EXPECT_EQ(rs->RecordCount(), c.recordCount);
    EXPECT_EQ(rs->FieldCount(), 1);
    EXPECT_THROW(rs->MoveNext(), AdoError);
    EXPECT_THROW(rs->MoveFirst(), AdoError);
    EXPECT_THROW(rs->Field(0).Value(), AdoError);
  }
}

TEST_F(AdoOdbcTest, AFailedOpenLeavesAClosedRecordset) {
  std::unique_ptr<AdoOdbcConnection> connection = Connect();
  std::unique_ptr<AdoRecordset> rs = connection->CreateRecordset();
  rs->SetCursorLocation(adUseClient);
  try {
    rs->Open("SELECT * FROM no_such_table", adOpenStatic, adLockReadOnly, adCmdText);
    FAIL() << "a missing table opened";
  } catch (const AdoError& e) {
    ASSERT_FALSE(e.Errors().empty());
    EXPECT_EQ(e.Errors()[0].sqlState, "HY000");
    EXPECT_NE(e.Description().find("SQLSTATE HY000"), std::string::npos);
    EXPECT_NE(e.Description().find("no such table"), std::string::npos) << e.Description();
    // The connection keeps the same records as the exception until a later command succeeds; the
    // end of this test shows the list emptied.
    ASSERT_FALSE(connection->Errors().empty());
    EXPECT_EQ(connection->Errors()[0].description, e.Errors()[0].description);
  }
  // The calls share rs by reference and run on the recordset that the failed Open left behind.
  // Close is among them: on a closed recordset it raises like the others.
  const std::pair<const char*, std::function<void()>> kOperations[] = {
      {"Eof", [&] { rs->Eof(); }},
      {"Bof", [&] { rs->Bof(); }},
      {"RecordCount", [&] { rs->RecordCount(); }},
      {"MoveFirst", [&] { rs->MoveFirst(); }},
      {"MoveNext", [&] { rs->MoveNext(); }},
      {"FieldCount", [&] { rs->FieldCount(); }},
      {"Field", [&] { rs->Field(0); }},
      {"Field by name", [&] { rs->Field("id"); }},
      {"Close", [&] { rs->Close(); }},
  };
  for (const auto& [name, operation] : kOperations) {
    SCOPED_TRACE(name);
    try {
      operation();
      FAIL() << "allowed on a closed recordset";
    } catch (const AdoError& e) {
      // The number matters, not just the type: these calls must fail because the object is closed,
      // not for some other reason such as a missing field.
      EXPECT_EQ(e.Number(), kAdoErrObjectClosed);
    }
  }
  // The same recordset opens the next command, and success clears the list.
  rs->Open("SELECT id FROM people", adOpenStatic, adLockReadOnly, adCmdText);
  EXPECT_EQ(rs->RecordCount(), 3);
  EXPECT_TRUE(connection->Errors().empty());
  EXPECT_THROW(rs->Field(5), AdoError);
  EXPECT_THROW(rs->Field("nope"), AdoError);
}

TEST_F(AdoOdbcTest, EmptyCommandIsRefused) {
  std::unique_ptr<AdoOdbcConnection> connection = Connect();
  // A text of nothing but blanks, tabs and line ends counts as empty, and is refused with the
  // layer's own number and message.
  for (const char* text : {"", "  \t\r\n"}) {
    std::unique_ptr<AdoRecordset> rs = connection->CreateRecordset();
    try {
      rs->Open(text, adOpenStatic, adLockReadOnly, adCmdText);
      FAIL() << "an empty command ran";
    } catch (const AdoError& e) {
      EXPECT_EQ(e.Number(), kAdoErrNoCommand);
      EXPECT_EQ(e.Description(), "The command text is empty.");
    }
    EXPECT_EQ(rs->State(), adStateClosed);
  }
  // A recordset that is already open refuses a second Open; it has to be closed first.
  EXPECT_THROW(Query(*connection, "SELECT 1", adOpenStatic)->Open("SELECT 1"), AdoError);
}

TEST_F(AdoOdbcTest, AccessDateLiteralsFilterOnAnotherDriver) {
  std::unique_ptr<AdoOdbcConnection> connection = Connect();
  // SQLite does not know the #...# form. As this driver is not Access, the literal is rewritten
  // into an ODBC date escape on the way, and then finds the one row born on 2013-10-02.
  std::unique_ptr<AdoRecordset> rs =
      Query(*connection, "SELECT name FROM people WHERE born = #02-Oct-2013#");
  ASSERT_EQ(rs->RecordCount(), 1);
  EXPECT_EQ(rs->Field(0).Value().BstrText(), "Bob");
  // The month is accepted in lower case too. Bob and Cléo are born on or after that day, hence two
  // rows; the quoted literal in the same statement stays a plain string that equals no name.
  rs = Query(*connection,
             "SELECT name FROM people WHERE born >= #02-oct-2013# AND name <> '#02-Oct-2013#'");
  EXPECT_EQ(rs->RecordCount(), 2);
  // Inside a string the literal is data, not a date.
  rs = Query(*connection, "SELECT '#02-Oct-2013#' AS v");
  EXPECT_EQ(rs->Field(0).Value().BstrText(), "#02-Oct-2013#");
}

TEST_F(AdoOdbcTest, CommandsWithoutRowsLeaveTheRecordsetClosed) {
  std::unique_ptr<AdoOdbcConnection> connection = Connect();
  // An UPDATE has no result columns, so Open succeeds and yet leaves the recordset closed: a
  // caller checks State before it reads. The table has no rows, so the database shared by the
  // suite stays as it was.
  std::unique_ptr<AdoRecordset> rs = Query(*connection, "UPDATE empty SET id = 1 WHERE id = 2");
  EXPECT_EQ(rs->State(), adStateClosed);
  EXPECT_THROW(rs->Eof(), AdoError);
}

}  // namespace
