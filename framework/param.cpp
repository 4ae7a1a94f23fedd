/*
 * Supplies the type names, the behaviour of Param and the table of key constants. The constants do
 * work while they are being built: each NamedKey draws the next number from a shared counter and
 * puts its text into a shared set, so the order of the definitions decides the numbers. Both
 * shared values live inside functions and therefore exist as soon as the first key asks for them.
 * Param is independent of that registry and simply keeps its texts, its allowed values and a
 * sorted map of prerequisite keys.
 */
#include "framework/param.h"

namespace ParamType {
// Types are compared as text, so the spelling is what counts, not the identity of the constant.
// These strings are plain QStrings and do not enter the key registry, even where a key has the
// same text, as with "list".
const QString Label = QStringLiteral("label");
const QString Header = QStringLiteral("header");
const QString List = QStringLiteral("list");
const QString SchoolList = QStringLiteral("school_list");
const QString DistrictList = QStringLiteral("district_list");
const QString YearList = QStringLiteral("year_list");
const QString FilterList = QStringLiteral("filter_list");
// Written without an underscore, unlike "school_list" and the other compound list types; text
// typed by analogy as "bridge_list" would not match.
const QString BridgeList = QStringLiteral("bridgelist");
const QString Edit = QStringLiteral("edit");
const QString Password = QStringLiteral("password");
const QString Flag = QStringLiteral("flag");
const QString FlagText = QStringLiteral("flagtext");
const QString File = QStringLiteral("file");
const QString Folder = QStringLiteral("folder");
const QString Date = QStringLiteral("date");
const QString Number = QStringLiteral("number");
const QString Switch = QStringLiteral("switch");
const QString Default = QStringLiteral("default");
const QString Hidden = QStringLiteral("hidden");
const QString Tree = QStringLiteral("tree");

const QStringList& All() {
  // Built on the first call and then shared by reference. It copies the constants above, so the
  // first call belongs after static initialisation; a static initialiser in another translation
  // unit might run before they are built. A new type has to be added here as well as above, since
  // nothing ties the two together.
  static const QStringList all = {Label,    Header,     List,       SchoolList, DistrictList,
                                  YearList, FilterList, BridgeList, Edit,       Password,
                                  Flag,     FlagText,   File,       Folder,     Date,
                                  Number,   Switch,     Default,    Hidden,     Tree};
  return all;
}
}  // namespace ParamType

// The allowed values start empty and are filled through the public member; the constructor checks
// none of its texts.
Param::Param(const QString& paramKey, const QString& displayName, const QString& paramGroup,
             const QString& paramType, const QString& helpText, const QString& defaultText)
    : key(paramKey),
      paramname(displayName),
      group(paramGroup),
      type(paramType),
      help(helpText),
      defaultValue(defaultText) {
  // The empty key sorts before any other text, which is how it comes to be first in
  // PrerequisiteKeys. Callers can count on at least one entry as long as nobody removes it from
  // the public map.
  prerequisites.insert(QString(), QString());
}

// QMap keeps its keys in ascending order, so the order of adding is lost: after adding "school"
// and then "database" the result is "", "database", "school".
QStringList Param::PrerequisiteKeys() const { return prerequisites.keys(); }

// Adding a key twice leaves one entry, because the insert replaces the value for an existing key.
// Adding the empty key changes nothing.
void Param::AddPrerequisite(const QString& prerequisiteKey) {
  prerequisites.insert(prerequisiteKey, QString());
}

// QStringList shares its data until one side changes it, so the returned list costs little and
// later edits to either list do not reach the other.
QStringList Param::Values() const { return values; }

namespace {
// Function-local so that the set exists before the first key constant of
// any translation unit is built.
std::set<QString>& KeySet() {
  static std::set<QString> keys;
  return keys;
}

// Gives 0 first and then counts up without gaps. The increment takes no lock, so keys are to be
// built on one thread, as happens during static initialisation.
int NextKeyIndex() {
  static int next = 0;
  return next++;
}
}  // namespace

// The index is drawn before the text is looked at, so a repeated text still uses up a number.
// HelpSwitch repeats "help": its index is 18 above that of Help, while the set does not grow. Two
// keys with equal text therefore differ in index(), and code that needs to tell them apart cannot
// go by text().
NamedKey::NamedKey(const char* text) : text_(QString::fromLatin1(text)), index_(NextKeyIndex()) {
  KeySet().insert(text_);  // a repeated text leaves the first entry
}

// Returns the live set, not a snapshot, so keys built later show up in it. The constants below
// contribute 117 texts, as four of the 121 repeat an earlier one. Reading it during static
// initialisation may show only part of them.
const std::set<QString>& NamedKey::Registered() { return KeySet(); }

namespace Key {
// Position matters from here on: definitions in one translation unit are built from top to bottom,
// so a constant inserted in the middle raises the index of each one after it.
const NamedKey Help("help");
const NamedKey Params("params");
const NamedKey Test("test");
const NamedKey Run("run");
const NamedKey Version("version");
const NamedKey Command("command");
const NamedKey Defaults("defaults");
const NamedKey Support("support");
const NamedKey Manage("manage");
const NamedKey Group("group");
const NamedKey Connection("connection");
const NamedKey School("school");
const NamedKey Dataset("dataset");
const NamedKey Recipient("recipient");
const NamedKey Destination("destination");
const NamedKey Global("global");
const NamedKey ParamKey("paramkey");
const NamedKey Path("path");
// The first of four constants that repeat an earlier text; TestStyle, SchoolParam and
// DestinationParam are the others. They convert to the same string as the earlier key.
const NamedKey HelpSwitch("help");
const NamedKey All("all");
const NamedKey Demo("demo");
const NamedKey Att("att");
const NamedKey Log("log");
const NamedKey Off("off");
const NamedKey ConsoleOff("consoleoff");
const NamedKey FileOff("fileoff");
const NamedKey Extract("extract");
const NamedKey TestStyle("test");
const NamedKey LogPath("logpath");
const NamedKey AppPath("apppath");
const NamedKey SupportButton("supportbutton");
const NamedKey Dsn("dsn");
const NamedKey ExportFolder("exportfolder");
const NamedKey MasterFile("masterfile");
const NamedKey SecurityFile("securityfile");
const NamedKey MasterFolder("masterfolder");
const NamedKey Database("database");
const NamedKey Year("year");
const NamedKey SchoolParam("school");
const NamedKey Qel("qel");
const NamedKey District("district");
const NamedKey Inactive("inactive");
const NamedKey InactiveDate("inactivedate");
const NamedKey UpdateDate("updatedate");
const NamedKey HighSchool("highschool");
const NamedKey User("user");
// The key text is "pwd", while the parameter type for passwords is "password"; the two are
// separate vocabularies and not interchangeable.
const NamedKey Pwd("pwd");
const NamedKey PwdConfirm("pwdconfirm");
const NamedKey Prefix("prefix");
const NamedKey PwdEncode("pwdencode");
const NamedKey PwdConfirmEncode("pwdconfirmencode");
const NamedKey Clones("clones");
const NamedKey Sheltered("sheltered");
const NamedKey MultiCal("multical");
const NamedKey MaskStu("maskstu");
const NamedKey MaskStaff("maskstaff");
const NamedKey PhotoStaff("photostaff");
const NamedKey PhotoStu("photostu");
const NamedKey StuPhotoExtract("stuphotoextract");
const NamedKey StaffPhotoExtract("staffphotoextract");
const NamedKey AttCutoff("attcutoff");
const NamedKey Validate("validate");
const NamedKey AllStaff("allstaff");
const NamedKey LinkStaff("linkstaff");
const NamedKey ActiveCodes("activecodes");
const NamedKey GradeLevels("gradelevels");
const NamedKey DateFormat("dateformat");
const NamedKey Filter("filter");
const NamedKey UseYear("useyear");
const NamedKey AltSchool("altschool");
const NamedKey AltSchField("altschfield");
const NamedKey Update("update");
const NamedKey List("list");
const NamedKey FilterStudent("filterstudent");
const NamedKey DefaultCal("defaultcal");
const NamedKey FilterContact("filtercontact");
const NamedKey FilterInactiveClass("filterinactiveclass");
const NamedKey FilterGrades("filtergrades");
const NamedKey FilterPeriod("filterperiod");
const NamedKey FilterDaily("filterdaily");
const NamedKey FilterHealth("filterhealth");
const NamedKey FilterHealthCond("filterhealthcond");
const NamedKey FilterHealthHist("filterhealthhist");
const NamedKey FilterConduct("filterconduct");
const NamedKey FilterClasses("filterclasses");
const NamedKey FilterExtraConduct("filterextraconduct");
const NamedKey FilterConductDate("filterconductdate");
const NamedKey FilterSchoolFees("filterschoolfees");
const NamedKey FilterLunchFees("filterlunchfees");
const NamedKey FilterStaff("filterstaff");
const NamedKey FilterHasCustody("filterhascustody");
const NamedKey FilterCanPickup("filtercanpickup");
const NamedKey FilterIsEmergency("filterisemergency");
const NamedKey FilterCustom("filtercustom");
const NamedKey FilterPhotos("filterphotos");
const NamedKey PragmaAttDates("pragmaattdates");
const NamedKey Locker("locker");
const NamedKey Teacher("teacher");
const NamedKey Id("id");
const NamedKey Name("name");
const NamedKey SchoolNumber("schoolnumber");
const NamedKey StuPhotoPath("stuphotopath");
// Shortened to "stf" in the text as well, whereas StaffPhotoExtract uses "staff". Lookups by text
// need the exact form.
const NamedKey StfPhotoPath("stfphotopath");
const NamedKey StuPhotoIdent("stuphotoident");
const NamedKey StfPhotoIdent("stfphotoident");
const NamedKey StuPhotoIndex("stuphotoindex");
const NamedKey StfPhotoIndex("stfphotoindex");
const NamedKey InPath("inpath");
const NamedKey Iis("iis");
const NamedKey Filters("filters");
const NamedKey RecipientName("recipientname");
const NamedKey RecipientNameFolder("recipientnamefolder");
const NamedKey PwdLength("pwdlength");
const NamedKey PasswordAttempts("passwordattempts");
const NamedKey FailedAction("failedaction");
const NamedKey LockoutMinutes("lockoutminutes");
const NamedKey DestinationParam("destination");
const NamedKey OutPath("outpath");
const NamedKey Port("port");
const NamedKey False("false");
// A key appended after this one leaves the indices of the constants above unchanged.
const NamedKey LogSchema("logschema");
}  // namespace Key
