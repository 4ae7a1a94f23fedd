// The parameter registry of the application object: declarations, lookups,
// requirement checks and the plain form of scrambled passwords.
#include "framework/appbase.h"

#include <QSet>

#include <cstdlib>

#include "platform/codepage.h"

namespace {

const char kEncode[] = "encode";

// The default alphabet of the scrambled password form. It must match the
// front end and the importer configuration that produce the scrambled
// values, so an installation whose tools use another one sets it through
// the environment variable below instead of a rebuilt program.
const char kDefaultScrambleAlphabet[] = "ZqX4bM8kT1wP6nGd";
const char kScrambleAlphabetVariable[] = "BRIDGE_SCRAMBLE_ALPHABET";

bool IsUsableAlphabet(const QString& alphabet) {
  if (alphabet.size() != 16) return false;
  QSet<QChar> seen;
  for (QChar c : alphabet) {
    // Code 0 and codes above 255 never take a position (they have fixed
    // values), so an alphabet holding one could not decode its own output.
    if (c.unicode() == 0 || c.unicode() > 255 || seen.contains(c)) return false;
    seen.insert(c);
  }
  return true;
}

int ScrambledValue(QChar c, const QString& alphabet) {
  const ushort code = c.unicode() > 255 ? 0 : c.unicode();
  if (code == 0) return 15;
  const int position = alphabet.indexOf(QChar(code));
  return position < 0 ? 3 : position;
}

}  // namespace

QString ScrambleAlphabet() {
  const char* configured = std::getenv(kScrambleAlphabetVariable);
  if (configured != nullptr) {
    const QString alphabet = QString::fromLatin1(configured);
    if (IsUsableAlphabet(alphabet)) return alphabet;
  }
  return QString::fromLatin1(kDefaultScrambleAlphabet);
}

QString DecodeParamValue(const QString& text) {
  const QString alphabet = ScrambleAlphabet();
  QString plain;
  plain.reserve(text.size() / 2);
  // A trailing character without a partner is dropped: it cannot carry a
  // whole character of the plain text.
  for (qsizetype i = 0; i + 1 < text.size(); i += 2) {
    const int code =
        (16 * ScrambledValue(text.at(i), alphabet) + ScrambledValue(text.at(i + 1), alphabet)) %
        256;
    // The scrambled form carries the password's 8-bit code-page bytes, so
    // "\x80" is the euro sign, as the same password given plain would be.
    plain.append(QChar(Win1252ToUtf16(static_cast<unsigned char>(code))));
  }
  return plain;
}

Param* AppBase::addParam(const QString& group, const QString& key, const QString& paramname,
                         const QString& type, const QString& help, const QString& defaultValue) {
  return DeclareParam(QStringLiteral("AppBase::addParam"), group, key, paramname, type, help,
                      defaultValue);
}

Param* AppBase::DeclareParam(const QString& method, const QString& group, const QString& key,
                             const QString& paramname, const QString& type, const QString& help,
                             const QString& defaultValue) {
  // Every call lists the key again, also for a key declared before.
  if (type == ParamType::Switch) {
    switchKeys_.append(key);
  } else {
    valueKeys_.append(key);
  }
  QString name = paramname;
  if (type == ParamType::Password) {
    QString plain = key;
    plain.remove(QLatin1String(kEncode));
    if (plain == key) {
      emit writeLog(4,
                    QStringLiteral("Parameter: ") + key +
                        QStringLiteral(" is a Password style parameter, but "
                                       "does not use 'encode' this means it "
                                       "will not be encoded."),
                    method);
    } else {
      valueKeys_.append(plain);
    }
  }
  if (type == ParamType::Flag && name.size() > 15) {
    emit writeLog(3,
                  QStringLiteral("Parameter: ") + key +
                      QStringLiteral(" has a paramname that is too long: ") + name,
                  method);
    name.truncate(15);
  }
  return setParam(group, key, name, type, help, defaultValue);
}

Param* AppBase::setParam(const QString& group, const QString& key, const QString& paramname,
                         const QString& type, const QString& help, const QString& defaultValue) {
  QList<Param*>* list = GetGroup(group);
  if (list == nullptr) {
    emit writeLog(3,
                  QStringLiteral("Tried to set a parameter for a non-existant "
                                 "group, please contact Zentrova Support."),
                  QStringLiteral("QelConfig::setParam"));
    return nullptr;
  }
  for (Param* p : std::as_const(*list)) {
    if (p->key == key) {
      // A repeated declaration keeps the first default and prerequisites.
      p->paramname = paramname;
      p->group = group;
      p->type = type;
      p->help = help;
      return p;
    }
  }
  Param* p = new Param(key, paramname, group, type, help, defaultValue);
  list->append(p);
  paramsByKey_[key] = p;
  return p;
}

QList<Param*>* AppBase::GetGroup(const QString& group) { return groups_.value(group, nullptr); }

Param* AppBase::GetParam(const QString& key) { return paramsByKey_.value(key, nullptr); }

Param* AppBase::FindParamAnyEncoding(const QString& key) {
  if (Param* p = GetParam(key)) return p;
  if (Param* p = GetParam(key + QLatin1String(kEncode))) return p;
  QString plain = key;
  plain.remove(QLatin1String(kEncode));
  return GetParam(plain);
}

void AppBase::AddRequiredSet(const QString& key, const QStringList& keys) {
  requiredSets_[key].append(keys);
}

void AppBase::AddRequiredKey(const QString& key, const QString& prerequisite) {
  prerequisites_[key].append(prerequisite);
}

int AppBase::CheckRequirements(const QString& key) {
  const QStringList prerequisites = prerequisites_.value(key);
  for (const QString& prerequisite : prerequisites) {
    if (prerequisite.isEmpty()) continue;
    const int r = CheckRequirements(prerequisite);
    if (r != 0) return r;
  }
  const auto sets = requiredSets_.constFind(key);
  if (sets == requiredSets_.constEnd() || sets->isEmpty()) return 0;

  bool earlierSetFailed = false;
  for (const QStringList& set : *sets) {
    int missing = 0;
    for (const QString& required : set) {
      // No early stop: every missing key of the set is reported.
      if (IsMissing(required) != 0) missing = 1;
    }
    if (missing == 0) {
      // The reports of the alternatives that failed before this one are
      // held by the writer; they would otherwise surface with the next
      // warning and name parameters that were not needed after all.
      if (earlierSetFailed) emit clearMessages();
      return 0;
    }
    earlierSetFailed = true;
  }
  emit writeWarning(key, QStringLiteral("Required parameter missing."));
  return 1;
}

int AppBase::CheckMissing(const QStringList& keys) {
  int result = 0;
  for (const QString& key : keys) {
    if (IsMissing(key) != 0) result = 1;
  }
  return result;
}

int AppBase::IsMissing(const QString& key) {
  if (key.isEmpty()) return 0;
  if (!settings_.value(key).isEmpty()) return 0;
  const QString blank = QStringLiteral(" missing or blank.");
  if (Param* p = GetParam(key)) {
    emit writeMissing(key, p->paramname + blank);
  } else if (Param* other = FindParamAnyEncoding(key)) {
    emit writeMissing(other->key, other->paramname + blank);
  } else {
    emit writeMissing(key, QStringLiteral("Missing or blank."));
  }
  return 1;
}

bool& AppBase::SwitchValueAt(int n) { return switches_[switchKeys_.at(n)]; }

void AppBase::DefineParams() {
  const QString global = Key::Global;
  const QString none;
  addParam(global, Key::HelpSwitch, QStringLiteral("Help"), ParamType::Switch,
           QStringLiteral("Show command line usage."), none);
  addParam(global, Key::Group, QStringLiteral("Group"), ParamType::Default,
           QStringLiteral("Set group."), none);
  addParam(global, Key::ParamKey, QStringLiteral("Param Key"), ParamType::Default,
           QStringLiteral("Return parameter information"), none);
  addParam(global, Key::Path, QStringLiteral("Output Folder"), ParamType::Folder,
           QStringLiteral("Set the Output Folder"), none);
  addParam(global, Key::LogPath, QStringLiteral("Log Folder"), ParamType::Folder,
           QStringLiteral("Set the Log Folder"), none);
  addParam(global, Key::Log, QStringLiteral("Log"), ParamType::Default,
           QStringLiteral("Set the logging style."), none);
  addParam(global, Key::Validate, QStringLiteral("Validate"), ParamType::Default,
           QStringLiteral("Validate command line interface features."), none);

  AddRequiredSet(Key::Params, {Key::Group});
  AddRequiredSet(Key::Params, {Key::ParamKey});
  AddRequiredSet(Key::Manage, {Key::InPath});
}
