// One declared parameter of the application, the names of the parameter
// types, and the program's vocabulary of keys. The application object owns
// every Param it hands out (see AppBase).
#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

#include <set>

// The twenty parameter types, compared as text. The type tells the option
// parser, the usage text and the front end how to treat a parameter.
namespace ParamType {
extern const QString Label;         // "label"
extern const QString Header;        // "header"
extern const QString List;          // "list"
extern const QString SchoolList;    // "school_list"
extern const QString DistrictList;  // "district_list"
extern const QString YearList;      // "year_list"
extern const QString FilterList;    // "filter_list"
extern const QString BridgeList;    // "bridgelist"
extern const QString Edit;          // "edit"
extern const QString Password;      // "password"
extern const QString Flag;          // "flag"
extern const QString FlagText;      // "flagtext"
extern const QString File;          // "file"
extern const QString Folder;        // "folder"
extern const QString Date;          // "date"
extern const QString Number;        // "number"
extern const QString Switch;        // "switch"
extern const QString Default;       // "default"
extern const QString Hidden;        // "hidden"
extern const QString Tree;          // "tree"

// All twenty names in their defining order.
const QStringList& All();
}  // namespace ParamType

// The 16 characters of the scrambled "encode" form of a password, by
// position. The default is built in; the environment variable
// BRIDGE_SCRAMBLE_ALPHABET overrides it when it holds 16 distinct
// characters of codes 1 to 255 (anything else is ignored).
QString ScrambleAlphabet();

class Param {
 public:
  Param(const QString& keyText, const QString& nameText, const QString& groupKey,
        const QString& typeName, const QString& helpText, const QString& defaultText);

  // Keys whose values must be present before this parameter's allowed
  // values can be listed, in ascending text order; the first is always the
  // empty key.
  QStringList PrerequisiteKeys() const;
  void AddPrerequisite(const QString& key);

  // A copy of the allowed values of a "file", "number" or "date" parameter.
  QStringList Values() const;

  QString key;
  QString paramname;
  QString group;
  QString type;
  QString help;
  QString defaultValue;
  QMap<QString, QString> prerequisites;  // only the keys are used
  QStringList values;
};

// A key of the program's vocabulary: option names, group names and setting
// keys. Each constant takes the next running index and enters the one set
// of keys ordered by text (a later key with the same text is not entered).
class NamedKey {
 public:
  explicit NamedKey(const char* text);

  const QString& text() const { return text_; }
  int index() const { return index_; }
  operator const QString&() const { return text_; }

  // The set of every key text, ordered by text.
  static const std::set<QString>& Registered();

 private:
  QString text_;
  int index_;
};

// The 121 keys, in declaration order. Where a text occurs twice, the later
// constant carries a suffix naming its use.
namespace Key {
extern const NamedKey Help;
extern const NamedKey Params;
extern const NamedKey Test;
extern const NamedKey Run;
extern const NamedKey Version;
extern const NamedKey Command;
extern const NamedKey Defaults;
extern const NamedKey Support;
extern const NamedKey Manage;
extern const NamedKey Group;
extern const NamedKey Connection;
extern const NamedKey School;
extern const NamedKey Dataset;
extern const NamedKey Recipient;
extern const NamedKey Destination;
extern const NamedKey Global;
extern const NamedKey ParamKey;
extern const NamedKey Path;
extern const NamedKey HelpSwitch;
extern const NamedKey All;
extern const NamedKey Demo;
extern const NamedKey Att;
extern const NamedKey Log;
extern const NamedKey Off;
extern const NamedKey ConsoleOff;
extern const NamedKey FileOff;
extern const NamedKey Extract;
extern const NamedKey TestStyle;
extern const NamedKey LogPath;
extern const NamedKey AppPath;
extern const NamedKey SupportButton;
extern const NamedKey Dsn;
extern const NamedKey ExportFolder;
extern const NamedKey MasterFile;
extern const NamedKey SecurityFile;
extern const NamedKey MasterFolder;
extern const NamedKey Database;
extern const NamedKey Year;
extern const NamedKey SchoolParam;
extern const NamedKey Qel;
extern const NamedKey District;
extern const NamedKey Inactive;
extern const NamedKey InactiveDate;
extern const NamedKey UpdateDate;
extern const NamedKey HighSchool;
extern const NamedKey User;
extern const NamedKey Pwd;
extern const NamedKey PwdConfirm;
extern const NamedKey Prefix;
extern const NamedKey PwdEncode;
extern const NamedKey PwdConfirmEncode;
extern const NamedKey Clones;
extern const NamedKey Sheltered;
extern const NamedKey MultiCal;
extern const NamedKey MaskStu;
extern const NamedKey MaskStaff;
extern const NamedKey PhotoStaff;
extern const NamedKey PhotoStu;
extern const NamedKey StuPhotoExtract;
extern const NamedKey StaffPhotoExtract;
extern const NamedKey AttCutoff;
extern const NamedKey Validate;
extern const NamedKey AllStaff;
extern const NamedKey LinkStaff;
extern const NamedKey ActiveCodes;
extern const NamedKey GradeLevels;
extern const NamedKey DateFormat;
extern const NamedKey Filter;
extern const NamedKey UseYear;
extern const NamedKey AltSchool;
extern const NamedKey AltSchField;
extern const NamedKey Update;
extern const NamedKey List;
extern const NamedKey FilterStudent;
extern const NamedKey DefaultCal;
extern const NamedKey FilterContact;
extern const NamedKey FilterInactiveClass;
extern const NamedKey FilterGrades;
extern const NamedKey FilterPeriod;
extern const NamedKey FilterDaily;
extern const NamedKey FilterHealth;
extern const NamedKey FilterHealthCond;
extern const NamedKey FilterHealthHist;
extern const NamedKey FilterConduct;
extern const NamedKey FilterClasses;
extern const NamedKey FilterExtraConduct;
extern const NamedKey FilterConductDate;
extern const NamedKey FilterSchoolFees;
extern const NamedKey FilterLunchFees;
extern const NamedKey FilterStaff;
extern const NamedKey FilterHasCustody;
extern const NamedKey FilterCanPickup;
extern const NamedKey FilterIsEmergency;
extern const NamedKey FilterCustom;
extern const NamedKey FilterPhotos;
extern const NamedKey PragmaAttDates;
extern const NamedKey Locker;
extern const NamedKey Teacher;
extern const NamedKey Id;
extern const NamedKey Name;
extern const NamedKey SchoolNumber;
extern const NamedKey StuPhotoPath;
extern const NamedKey StfPhotoPath;
extern const NamedKey StuPhotoIdent;
extern const NamedKey StfPhotoIdent;
extern const NamedKey StuPhotoIndex;
extern const NamedKey StfPhotoIndex;
extern const NamedKey InPath;
extern const NamedKey Iis;
extern const NamedKey Filters;
extern const NamedKey RecipientName;
extern const NamedKey RecipientNameFolder;
extern const NamedKey PwdLength;
extern const NamedKey PasswordAttempts;
extern const NamedKey FailedAction;
extern const NamedKey LockoutMinutes;
extern const NamedKey DestinationParam;
extern const NamedKey OutPath;
extern const NamedKey Port;
extern const NamedKey False;
extern const NamedKey LogSchema;
}  // namespace Key
