/*
 * Feeds short argument lists to OptionParser and checks what it returns, what it writes into the
 * registered variables and which messages it emits. A table row travels through Line, which keeps
 * the arguments alive, builds the parser on them and registers the variables of Targets. Parsing
 * then writes through the registered pointers, and ExpectText compares the result, keeping null
 * apart from empty. The fixture diverts Qt's messages into one shared list, which has to be
 * emptied before each new parser whose messages are checked. The last test runs in a child
 * process, because there the parser ends the process.
 */
#include "framework/optionparser.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include <string>
#include <vector>

#include "testsupport/testargv.h"

namespace {

// Shared by the tests of the fixture and filled by the message handler. SetUp empties it once per
// test, not once per table row, so a loop over rows must clear it itself or a message of one row
// would fail the next.
QStringList g_warnings;

// The message type is ignored, so a debug or info message counts as much as a warning: a row that
// expects silence fails on output of either kind.
void CollectWarnings(QtMsgType /*type*/, const QMessageLogContext& /*context*/,
                     const QString& message) {
  g_warnings.append(message);
}

// The registrations command processing makes, on a small set of keys.
struct Targets {
  // Text targets start null, and null after the parse means that nothing was given. An empty but
  // non-null string means the option was named without a value, or with an empty one.
  QString command;
  // Both switches start as true, so a false seen after the parse proves that addSwitch itself
  // reset the variable. Starting at false would let that check pass without testing anything.
  bool all = true;
  bool help = true;
  QString path;
  QString school;
  QString pwd;

  // The parser writes through these addresses later, during parse, so the Targets object must stay
  // where it is and outlive the parser's use. The empty third argument is the value an option gets
  // when it is named without one: "--path" at the end of the line gives "", while a line without
  // "--path" leaves null.
  void Register(OptionParser& parser) {
    parser.addArgument(QStringLiteral("command"), &command);
    parser.addSwitch(QStringLiteral("all"), &all);
    parser.addSwitch(QStringLiteral("help"), &help);
    parser.addOption(QStringLiteral("path"), &path, QStringLiteral(""));
    parser.addOption(QStringLiteral("school"), &school, QStringLiteral(""));
    parser.addSecretOption(QStringLiteral("pwd"), &pwd, QStringLiteral(""));
  }
};

// A parser on the given arguments with the registrations of Targets.
struct Line {
  // Registration happens in the body, when all three members exist, so a Line is ready to parse as
  // soon as it is built. Each one serves a single argument list; a copied Line would hold a parser
  // that still writes into the targets of the first.
  explicit Line(const std::vector<std::string>& args)
      : argv(args), parser(argv.argc(), argv.argv()) {
    t.Register(parser);
  }
  // Members are built in the order of declaration, whatever the initialiser list says. The parser
  // is built from argv's count and array, so argv must stay above it. Destruction runs the other
  // way, and the parser goes before the arguments and targets it points to.
  Argv argv;
  Targets t;
  OptionParser parser;
};

// The handler is a process-wide setting, so the fixture swaps it in for the length of one test and
// puts the former one back, even when an expectation fails.
class OptionParserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_warnings.clear();
    // Installing a handler returns the one it replaces; TearDown needs that pointer to restore the
    // state the test began with.
    previous_ = qInstallMessageHandler(&CollectWarnings);
  }
  void TearDown() override { qInstallMessageHandler(previous_); }

  QtMessageHandler previous_ = nullptr;
};

// Expected value of a text target: absent (null), or the given text.
struct Text {
  // A flag of its own is needed because a C string cannot tell an absent value from an empty one:
  // kAbsent expects null, Is("") expects an empty string that is not null.
  bool absent;
  const char* value;
};
const Text kAbsent = {true, ""};
Text Is(const char* value) { return {false, value}; }

// The comparison is made on UTF-8 bytes, so expected values with characters outside ASCII are
// written as their UTF-8 escapes. Failures do not stop the caller; the remaining targets of the
// row are still checked, and the label in the message tells which one differed.
void ExpectText(const QString& actual, const Text& expected, const char* what) {
  if (expected.absent) {
    EXPECT_TRUE(actual.isNull()) << what << " should be absent, is '" << actual.toStdString()
                                 << "'";
  } else {
    EXPECT_FALSE(actual.isNull()) << what << " should be present";
    EXPECT_EQ(actual.toStdString(), expected.value) << what;
  }
}

// One row: the arguments after the program name, the return value of parse, and the state of the
// targets afterwards. On a failing row the targets show what was written before the parser
// stopped. The password comes last with a default of absent, so rows without one can leave it out.
struct Case {
  const char* name;
  std::vector<std::string> args;
  bool ok;
  Text command;
  bool all;
  Text path;
  Text school;
  const char* warning;  // "" when none
  Text pwd = kAbsent;
};

// Two rows show the order of work. For "run --path --school=12", path waits for a value, the known
// option --school ends the wait, path falls back to "" and school becomes "12". For "run
// --all=yes", the switch is already true when its value "yes" is refused, so the row expects false
// from parse together with a true switch. A value is hidden in a warning when it may belong to a
// password: after "--pwd=my" the stray "S3cret" is reported as asterisks, but "extra" after an
// intervening "--path=/out" is shown.
const Case kCases[] = {
    {"value after equals",
     {"run", "--path=/out", "--all"},
     true,
     Is("run"),
     true,
     Is("/out"),
     kAbsent,
     ""},
    {"value as next argument",
     {"run", "--path", "/out"},
     true,
     Is("run"),
     false,
     Is("/out"),
     kAbsent,
     ""},
    {"options before command",
     {"--path=/out", "run"},
     true,
     Is("run"),
     false,
     Is("/out"),
     kAbsent,
     ""},
    {"missing value gets default", {"run", "--path"}, true, Is("run"), false, Is(""), kAbsent, ""},
    {"empty value after equals",
     {"run", "--path=", "--school=12"},
     true,
     Is("run"),
     false,
     Is(""),
     Is("12"),
     ""},
    {"option ends pending value",
     {"run", "--path", "--school=12"},
     true,
     Is("run"),
     false,
     Is(""),
     Is("12"),
     ""},
    {"value holding equals", {"run", "--path=a=b"}, true, Is("run"), false, Is("a=b"), kAbsent, ""},
    {"too many arguments",
     {"run", "extra"},
     false,
     Is("run"),
     false,
     kAbsent,
     kAbsent,
     "Too many arguments --extra"},
    {"lacking command",
     {"--path=/out"},
     false,
     kAbsent,
     false,
     Is("/out"),
     kAbsent,
     "Lacking required argument"},
    {"no arguments at all",
     {},
     false,
     kAbsent,
     false,
     kAbsent,
     kAbsent,
     "Lacking required argument"},
    {"unknown long option",
     {"run", "--nosuch"},
     false,
     Is("run"),
     false,
     kAbsent,
     kAbsent,
     "Unknown option --nosuch"},
    {"one-letter option",
     {"run", "-x"},
     false,
     Is("run"),
     false,
     kAbsent,
     kAbsent,
     "Unknown option -x"},
    {"names are case-sensitive",
     {"run", "--Path=/out"},
     false,
     Is("run"),
     false,
     kAbsent,
     kAbsent,
     "Unknown option --Path"},
    {"single dash is plain", {"-"}, true, Is("-"), false, kAbsent, kAbsent, ""},
    {"empty argument is plain", {""}, true, Is(""), false, kAbsent, kAbsent, ""},
    {"empty command then another",
     {"", "run"},
     false,
     Is(""),
     false,
     kAbsent,
     kAbsent,
     "Too many arguments --run"},
    {"switch given a value",
     {"run", "--all=yes"},
     false,
     Is("run"),
     true,
     kAbsent,
     kAbsent,
     "Too many arguments --yes"},
    {"pending value takes plain text",
     {"--path", "run"},
     false,
     kAbsent,
     false,
     Is("run"),
     kAbsent,
     "Lacking required argument"},
    {"stops at first failure",
     {"run", "--nosuch", "--all"},
     false,
     Is("run"),
     false,
     kAbsent,
     kAbsent,
     "Unknown option --nosuch"},
    // Values that look like options: after '=' a value is always plain, and
    // a password is taken as it stands in either form. No warning shows it.
    {"password after equals",
     {"run", "--pwd=--S3cret"},
     true,
     Is("run"),
     false,
     kAbsent,
     kAbsent,
     "",
     Is("--S3cret")},
    {"one dash after equals",
     {"run", "--pwd=-S3cret"},
     true,
     Is("run"),
     false,
     kAbsent,
     kAbsent,
     "",
     Is("-S3cret")},
    {"path after equals",
     {"run", "--path=--all"},
     true,
     Is("run"),
     false,
     Is("--all"),
     kAbsent,
     "",
     kAbsent},
    {"unknown name after equals",
     {"run", "--path=--nosuch=1"},
     true,
     Is("run"),
     false,
     Is("--nosuch=1"),
     kAbsent,
     "",
     kAbsent},
    {"value after equals is no command",
     {"--pwd=run"},
     false,
     kAbsent,
     false,
     kAbsent,
     kAbsent,
     "Lacking required argument",
     Is("run")},
    {"password as next argument",
     {"run", "--pwd", "--S3cret"},
     true,
     Is("run"),
     false,
     kAbsent,
     kAbsent,
     "",
     Is("--S3cret")},
    {"one-dash password as next argument",
     {"run", "--pwd", "-S3cret"},
     true,
     Is("run"),
     false,
     kAbsent,
     kAbsent,
     "",
     Is("-S3cret")},
    {"a known option still ends the wait",
     {"run", "--pwd", "--path=/out"},
     true,
     Is("run"),
     false,
     Is("/out"),
     kAbsent,
     "",
     Is("")},
    {"other options keep their warning",
     {"run", "--path", "--S3cret"},
     false,
     Is("run"),
     false,
     kAbsent,
     kAbsent,
     "Unknown option --S3cret",
     kAbsent},
    // An unquoted password with a blank: its tail follows the value and is
    // reported without its text, in every form.
    {"a stray after a password",
     {"run", "--pwd", "--S3cret", "extra"},
     false,
     Is("run"),
     false,
     kAbsent,
     kAbsent,
     "Too many arguments --********",
     Is("--S3cret")},
    {"tail after equals",
     {"run", "--pwd=my", "S3cret"},
     false,
     Is("run"),
     false,
     kAbsent,
     kAbsent,
     "Too many arguments --********",
     Is("my")},
    {"tail after an empty password",
     {"run", "--pwd=", "S3cret"},
     false,
     Is("run"),
     false,
     kAbsent,
     kAbsent,
     "Too many arguments --********",
     Is("")},
    {"tail that looks like an option",
     {"run", "--pwd=my", "--S3cret"},
     false,
     Is("run"),
     false,
     kAbsent,
     kAbsent,
     "Unknown option --********",
     Is("my")},
    {"one-dash tail",
     {"run", "--pwd", "my", "-S3cret"},
     false,
     Is("run"),
     false,
     kAbsent,
     kAbsent,
     "Unknown option -********",
     Is("my")},
    {"only the argument right after",
     {"run", "--pwd=my", "--path=/out", "extra"},
     false,
     Is("run"),
     false,
     Is("/out"),
     kAbsent,
     "Too many arguments --extra",
     Is("my")},
    // A command word right after the value may be the password's tail too,
    // so what follows it is still hidden.
    {"tail taken as the command word",
     {"--pwd=my", "run", "extra"},
     false,
     Is("run"),
     false,
     kAbsent,
     kAbsent,
     "Too many arguments --********",
     Is("my")},
    {"a password without a dash",
     {"run", "pwd=S3cret"},
     false,
     Is("run"),
     false,
     kAbsent,
     kAbsent,
     "Too many arguments --********"},
    {"tail of a password without a dash",
     {"pwd=my", "--S3cret"},
     false,
     Is("pwd=my"),
     false,
     kAbsent,
     kAbsent,
     "Unknown option --********"},
    {"another spelling keeps its name",
     {"run", "--PWD=S3cret"},
     false,
     Is("run"),
     false,
     kAbsent,
     kAbsent,
     "Unknown option --PWD"},
    // U+FEFF at an argument's start is a character of it, never a byte
    // order mark to drop.
    {"a leading U+FEFF in the next argument's value",
     {"run", "--path", "\xEF\xBB\xBF/out"},
     true,
     Is("run"),
     false,
     Is("\xEF\xBB\xBF/out"),
     kAbsent,
     ""},
    {"a leading U+FEFF after equals",
     {"run", "--path=\xEF\xBB\xBFx"},
     true,
     Is("run"),
     false,
     Is("\xEF\xBB\xBFx"),
     kAbsent,
     ""},
    {"a leading U+FEFF in the command word",
     {"\xEF\xBB\xBFrun", "--all"},
     true,
     Is("\xEF\xBB\xBFrun"),
     true,
     kAbsent,
     kAbsent,
     ""},
    {"U+FEFF before dashes makes no option",
     {"run", "\xEF\xBB\xBF--all"},
     false,
     Is("run"),
     false,
     kAbsent,
     kAbsent,
     "Too many arguments --\xEF\xBB\xBF--all"},
    {"U+FEFF before a double dash makes no end of the options",
     {"run", "\xEF\xBB\xBF--"},
     false,
     Is("run"),
     false,
     kAbsent,
     kAbsent,
     "Too many arguments --\xEF\xBB\xBF--"},
};

TEST_F(OptionParserTest, ParsesTheTableOfCases) {
  for (const Case& c : kCases) {
    // Names the row in each failure below, since the expectations share the same source lines for
    // the whole table.
    SCOPED_TRACE(c.name);
    g_warnings.clear();
    // A new Line per row gives fresh targets and a fresh parser, so nothing carries over from the
    // row before.
    Line line(c.args);
    const Targets& t = line.t;
    OptionParser& parser = line.parser;
    // Must run before the target checks, which read what this call wrote. It is an expectation and
    // not an assertion, so a wrong return value still lets the targets and the warning be
    // compared.
    EXPECT_EQ(parser.parse(), c.ok);
    ExpectText(t.command, c.command, "command");
    EXPECT_EQ(t.all, c.all);
    // No row passes "--help", so the initial true has to be turned to false by registration alone.
    EXPECT_FALSE(t.help);
    ExpectText(t.path, c.path, "path");
    ExpectText(t.school, c.school, "school");
    ExpectText(t.pwd, c.pwd, "pwd");
    // An empty expected text demands silence. Otherwise the whole list is compared, so exactly one
    // message with exactly this text passes; a second message fails the row even when the first is
    // right.
    if (c.warning[0] == '\0')
      EXPECT_TRUE(g_warnings.isEmpty()) << g_warnings.join('|').toStdString();
    else
      EXPECT_EQ(g_warnings, QStringList{QString::fromUtf8(c.warning)});
  }
}

// The marks string must be as long as the argument list, because it is compared as a whole with
// one character built per argument.
struct SecretCase {
  const char* name;
  std::vector<std::string> args;
  // One mark for each argument: '.' nothing secret, '=' a password after
  // the first '=', '*' the whole argument.
  const char* marks;
};

// Marking is wider than parsing. In "run --pwd=a b -c --d=e --path=/out f" the value of the second
// argument is marked, then b, -c and --d=e in full as its possible tail, until the known option
// --path ends it: ".=***..". Directly after a bare "--pwd" even a known option is marked whole,
// though the parse would read it as an option. Other spellings such as "-pwd=" or "PWD=" are
// marked too, although the parse does not accept them as the option.
const SecretCase kSecretCases[] = {
    {"no password", {"run", "--path=/out", "--all", "x"}, "...."},
    {"value after equals", {"run", "--pwd=S3cret", "--path=/out"}, ".=."},
    {"empty value after equals", {"run", "--pwd="}, ".="},
    {"value as next argument", {"run", "--pwd", "S3cret"}, "..*"},
    {"value that looks like an option", {"run", "--pwd", "--S3cret", "-x"}, "..**"},
    {"a known option after a bare password", {"run", "--pwd", "--path=/out", "x"}, "..*."},
    {"password last", {"run", "--pwd"}, ".."},
    {"a password value of another option", {"run", "--path=--pwd=S3cret"}, ".."},
    {"tail up to a known option",
     {"run", "--pwd=a", "b", "-c", "--d=e", "--path=/out", "f"},
     ".=***.."},
    {"tail as the command word", {"--pwd=my", "S3cret"}, "=*"},
    {"one dash", {"run", "-pwd=S3cret"}, ".="},
    {"other case", {"run", "--Pwd=S3cret", "--PWD", "S3cret"}, ".=.*"},
    {"three dashes", {"run", "---pwd", "S3cret"}, "..*"},
    {"no dash", {"run", "PWD=S3cret"}, ".="},
    {"a plain word is no option", {"run", "pwd", "x"}, "..."},
    {"tail after another spelling", {"run", "-PWD=my", "S3cret"}, ".=*"},
    {"another spelling as a value", {"run", "--path", "-pwd=S3cret"}, "..="},
    {"read on past a failure", {"run", "--nosuch=1", "extra", "--pwd=S3cret", "tail"}, "...=*"},
    {"bare double dash", {"run", "--", "--pwd", "--"}, "...*"},
};

// The quiet pass finds every password text, in any spelling, without a
// target written, a warning or an exit; the parse after it is unchanged.
TEST_F(OptionParserTest, SecretArgumentsAreFoundWithoutParsing) {
  for (const SecretCase& c : kSecretCases) {
    SCOPED_TRACE(c.name);
    g_warnings.clear();
    Line line(c.args);
    std::string marks;
    // Turning the result into a string checks number, order and kind in a single comparison, and a
    // failure prints both patterns side by side.
    for (OptionParser::Secrecy s : line.parser.secretArguments())
      marks += s == OptionParser::kSecretWhole         ? '*'
               : s == OptionParser::kSecretAfterEquals ? '='
                                                       : '.';
    EXPECT_EQ(marks, c.marks);
    EXPECT_TRUE(g_warnings.isEmpty()) << g_warnings.join('|').toStdString();
    // The registrations left every target absent or false.
    EXPECT_TRUE(line.t.command.isNull() && line.t.path.isNull() && line.t.pwd.isNull());
    // The switch began as true, so false here is the effect of registration; "--all" in the first
    // row must not have set it.
    EXPECT_FALSE(line.t.all);
  }
  // A parse after the quiet pass reads the line as ever.
  Line line({"--pwd=my", "run", "--path", "/out", "--all"});
  const Targets& t = line.t;
  // The result is dropped on purpose: only the effect on the following parse matters. The quiet
  // pass treats "run" as a possible tail of the password, yet the parse must still take it as the
  // command word.
  line.parser.secretArguments();
  EXPECT_TRUE(line.parser.parse());
  ExpectText(t.command, Is("run"), "command");
  ExpectText(t.path, Is("/out"), "path");
  ExpectText(t.pwd, Is("my"), "pwd");
  EXPECT_TRUE(t.all);
}

// The values taken from arguments that are not UTF-8, which read with
// U+FFFD for each odd byte, are named, whichever way they were given; a
// value in UTF-8, U+FFFD itself included, is not.
TEST_F(OptionParserTest, ValuesFromArgumentsThatAreNotUtf8AreNamed) {
  // Rows carry no expected return value, because some lines may fail to parse and still have to
  // report their values correctly.
  struct Utf8Case {
    const char* name;
    std::vector<std::string> args;
    // Compared in order. In the row with two options school comes before path, although Register
    // adds path first, so the names are expected in the order of the arguments.
    QStringList named;
  };
  const QString path = QStringLiteral("path");
  // The row with U+FFFD in valid UTF-8 keeps the check honest: looking for that character in the
  // decoded value would name it wrongly, so the raw bytes must decide. In "/caf\xE9/out" the byte
  // E9 opens a three-byte sequence that "/" breaks off, so path is named. When adding rows, note
  // that a hex escape swallows all hex digits after it; a following letter from a to f needs a
  // split literal.
  const Utf8Case kUtf8Cases[] = {
      {"UTF-8 throughout", {"run", "--path=/caf\xC3\xA9/\xE6\x97\xA5", "--school=1"}, {}},
      {"U+FFFD as UTF-8", {"run", "--path=/caf\xEF\xBF\xBD"}, {}},
      {"after the equals sign", {"run", "--path=/caf\xE9/out"}, {path}},
      {"as the next argument", {"run", "--path", "/caf\xE9"}, {path}},
      {"a lone continuation byte", {"run", "--path=/a\x80"}, {path}},
      {"a cut sequence", {"run", "--path=/a\xE6\x97"}, {path}},
      {"an overlong form", {"run", "--path=/\xC0\xAF"}, {path}},
      {"two options", {"run", "--school=\xE9", "--path=/\xFF"}, {"school", path}},
      {"the command word", {"r\xFFn", "--path=/a"}, {"command"}},
      {"an option name only", {"run", "--path=/a", "--\xE9"}, {}},
      {"a leading U+FEFF", {"run", "--path", "\xEF\xBB\xBF/a"}, {}},
      {"a leading U+FEFF before a byte that is not", {"run", "--path=\xEF\xBB\xBF\xE9"}, {path}},
  };
  for (const Utf8Case& c : kUtf8Cases) {
    SCOPED_TRACE(c.name);
    Line line(c.args);
    // The return value is ignored, but the call is needed first: the names are gathered from
    // values that parsing hands to targets.
    line.parser.parse();
    EXPECT_EQ(line.parser.notUtf8Options(), c.named);
  }
}

// The variables start with recognisable contents, so a null afterwards can only come from the
// registration.
TEST_F(OptionParserTest, RegistrationResetsTargetsAndFirstNameWins) {
  Argv argv({"run", "--path=/a"});
  QString command = QStringLiteral("stale");
  QString first = QStringLiteral("stale");
  QString second = QStringLiteral("stale");
  bool flag = true;
  OptionParser parser(argv.argc(), argv.argv());
  parser.addArgument(QStringLiteral("command"), &command);
  parser.addOption(QStringLiteral("path"), &first, QStringLiteral(""));
  // The same name again with another variable: this one is reset too, but "/a" must go to the
  // variable registered first.
  parser.addOption(QStringLiteral("path"), &second, QStringLiteral(""));
  parser.addSwitch(QStringLiteral("all"), &flag);
  // Checked before parse is called, which shows that the reset belongs to registration and not to
  // parsing.
  EXPECT_TRUE(command.isNull());
  EXPECT_FALSE(flag);
  // An assertion, since the values below mean little when the line was refused.
  ASSERT_TRUE(parser.parse());
  EXPECT_EQ(first, QStringLiteral("/a"));
  EXPECT_TRUE(second.isNull());
}

TEST_F(OptionParserTest, ProgramNameIsTheFileNamePart) {
  Argv argv({"run"});
  OptionParser parser(argv.argc(), argv.argv());
  EXPECT_EQ(parser.programName(), QStringLiteral("brennix-bridge"));
  // With a count of zero and a null array there is no program name to read; the constructor and
  // programName must cope without touching the array.
  OptionParser empty(0, nullptr);
  EXPECT_TRUE(empty.programName().isEmpty());
}

// Two parsers cover required and repeatable options, which Targets does not register. The first
// shows a failure, the second the gathering of several values.
TEST_F(OptionParserTest, ValueKindsOutsideTheCommandLineOfThisProgram) {
  Argv argv({"run", "--req", "--rep", "a"});
  QString command;
  QString req;
  QStringList rep;
  QStringList many;
  OptionParser parser(argv.argc(), argv.argv());
  parser.addArgument(QStringLiteral("command"), &command);
  // No default is passed here, unlike with addOption, so running out of a value is an error.
  // "--req" waits, the known "--rep" ends the wait, and the parse fails naming 'req'.
  parser.addRequiredOption(QStringLiteral("req"), &req);
  parser.addRepeatableOption(QStringLiteral("rep"), &rep);
  parser.addRepeatableOptionalOption(QStringLiteral("many"), &many);
  // "--req" needs a value and "--rep" is none.
  EXPECT_FALSE(parser.parse());
  EXPECT_EQ(g_warnings, QStringList{QStringLiteral("Expected an argument after 'req' option")});

  // The message of the first parser is still in the shared list and would otherwise be printed as
  // if it came from the second.
  g_warnings.clear();
  // "--rep a" and "--rep=b" add to one list in order. "--many" goes on collecting, so c, the
  // unregistered "--other" and d all land in its list.
  Argv argv2({"run", "--rep", "a", "--rep=b", "--many", "c", "--other", "d"});
  QString command2;
  QStringList rep2;
  QStringList many2;
  OptionParser parser2(argv2.argc(), argv2.argv());
  parser2.addArgument(QStringLiteral("command"), &command2);
  parser2.addRepeatableOption(QStringLiteral("rep"), &rep2);
  parser2.addRepeatableOptionalOption(QStringLiteral("many"), &many2);
  // While "--many" waits, an unknown option is taken as one of its values.
  EXPECT_TRUE(parser2.parse()) << g_warnings.join('|').toStdString();
  // The outer parentheses keep the commas inside the braces from being read as further macro
  // arguments.
  EXPECT_EQ(rep2, (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
  EXPECT_EQ(many2,
            (QStringList{QStringLiteral("c"), QStringLiteral("--other"), QStringLiteral("d")}));
}

// Outside the fixture, since the text is matched on the error stream and not in the shared list.
// The suite name ends in DeathTest, which makes GoogleTest run it ahead of ordinary suites.
TEST(OptionParserDeathTest, BareDoubleDashEndsTheProcessWithCode2) {
  Argv argv({"run", "--", "--all"});
  // The block runs in a child process, so the exit ends only the child. Both conditions must hold:
  // exit code 2, and the given text found in the child's error output.
  EXPECT_EXIT(
      {
        qInstallMessageHandler(nullptr);  // the warning goes to stderr
        QString command;
        bool all = false;
        OptionParser parser(argv.argc(), argv.argv());
        parser.addArgument(QStringLiteral("command"), &command);
        parser.addSwitch(QStringLiteral("all"), &all);
        parser.parse();
      },
      ::testing::ExitedWithCode(2), "'--' feature not supported, yet");
}

}  // namespace
