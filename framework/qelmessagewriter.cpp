/*
 * Turns each answer into one TAB-separated line and sends it to one of two text streams. The slots
 * put a keyword and their arguments in a fixed order, FormatLine cleans and joins them, and
 * WriteRaw adds the line end and flushes. Lines from outMissing take a detour: they wait in
 * pending_ until outWarning or outError writes them to the error stream ahead of its own line, or
 * clearMessages drops them.
 */
#include "framework/qelmessagewriter.h"

#include <QFile>

namespace {

// The parameter is a copy, so the caller's text is left alone. Characters are replaced one for
// one, so the length stays the same and CR LF turns into two blanks.
QString CleanField(QString field) {
  for (QChar& c : field) {
    if (c == QLatin1Char('\t') || c == QLatin1Char('\r') || c == QLatin1Char('\n'))
      c = QLatin1Char(' ');
  }
  return field;
}

}  // namespace

// The two files and the writer are created together and not deleted here. No text depends on the
// destructor running, because WriteRaw flushes after each line.
QelMessageWriter* QelMessageWriter::Instance() {
  static QFile* out = nullptr;
  static QFile* err = nullptr;
  static QelMessageWriter* writer = nullptr;
  if (writer == nullptr) {
    out = new QFile();
    out->open(stdout, QIODevice::WriteOnly);
    err = new QFile();
    err->open(stderr, QIODevice::WriteOnly);
    writer = new QelMessageWriter(out, err);
  }
  return writer;
}

// The streams only point at the devices and don't own them, so both devices must outlive the
// writer.
QelMessageWriter::QelMessageWriter(QIODevice* out, QIODevice* err)
    : QObject(nullptr), out_(out), err_(err) {}

// Held "missing" lines aren't written here; they vanish with the object.
QelMessageWriter::~QelMessageWriter() {
  out_.flush();
  err_.flush();
}

// An empty field still gets its separator, so positions stay fixed: "a", "", "b" becomes a, TAB,
// TAB, b.
QString QelMessageWriter::FormatLine(const QStringList& fields) {
  QString line;
  for (int i = 0; i < fields.size(); ++i) {
    if (i > 0) line += QLatin1Char('\t');
    line += CleanField(fields.at(i));
  }
  return line;
}

void QelMessageWriter::WriteLine(QTextStream& stream, const QStringList& fields) {
  WriteRaw(stream, FormatLine(fields));
}

void QelMessageWriter::WriteRaw(QTextStream& stream, const QString& line) {
  stream << line << '\n';
  // Without the flush, text would sit in the stream's buffer and someone following the progress
  // lines would see them late.
  stream.flush();
}

// Writes the oldest line first and removes each one as it goes, so a second warning or error
// doesn't repeat them.
void QelMessageWriter::FlushPending() {
  while (!pending_.isEmpty()) WriteRaw(err_, pending_.takeFirst());
}

void QelMessageWriter::outVersion(const QString& alias, const QString& version,
                                  const QString& minversion, const QString& vname,
                                  const QString& guide) {
  WriteLine(out_, {QStringLiteral("version"), alias, version, minversion, vname, guide});
}

void QelMessageWriter::outParams(const QString& paramkey, const QString& type,
                                 const QString& paramname, const QString& help,
                                 const QString& defaultValue) {
  WriteLine(out_, {QStringLiteral("params"), paramkey, type, paramname, help, defaultValue});
}

void QelMessageWriter::outHiddenParam(const QString& paramkey, const QString& paramvalue,
                                      const QString& defaultValue) {
  WriteLine(out_, {QStringLiteral("hidden_param"), paramkey, paramvalue, defaultValue});
}

void QelMessageWriter::outList(const QString& type, const QString& paramvalue,
                               const QString& displaykey, const QString& displayname,
                               const QString& defaultValue) {
  static const QStringList kListTypes = {
      QStringLiteral("list"), QStringLiteral("bridgelist"), QStringLiteral("school_list"),
      QStringLiteral("district_list"), QStringLiteral("year_list")};
  // The type doubles as the line's keyword, so just these five exact, case-sensitive spellings get
  // through. Anything else, an empty type included, becomes an error line, which also releases
  // held "missing" lines.
  if (!kListTypes.contains(type)) {
    outError(QStringLiteral("list"), QStringLiteral("List type not set up."));
    return;
  }
  WriteLine(out_, {type, paramvalue, displaykey, displayname, defaultValue});
}

void QelMessageWriter::outTree(const QString& paramvalue, const QString& displaykey,
                               const QString& parentkey, const QString& displayname,
                               const QString& defaultValue) {
  WriteLine(out_,
            {QStringLiteral("tree"), paramvalue, displaykey, parentkey, displayname, defaultValue});
}

void QelMessageWriter::outHidden(const QString& paramkey, const QString& type,
                                 const QString& paramname, const QString& help,
                                 const QString& defaultValue) {
  WriteLine(out_, {QStringLiteral("hidden"), paramkey, type, paramname, help, defaultValue});
}

void QelMessageWriter::outFile(const QString& paramkey, const QString& extension,
                               const QString& defaultValue) {
  WriteLine(out_, {QStringLiteral("file"), paramkey, extension, defaultValue});
}

void QelMessageWriter::outNumber(const QString& paramkey, const QString& extension,
                                 const QString& defaultValue) {
  WriteLine(out_, {QStringLiteral("number"), paramkey, extension, defaultValue});
}

void QelMessageWriter::outDate(const QString& paramkey, const QString& startdate,
                               const QString& enddate, const QString& defaultValue) {
  WriteLine(out_, {QStringLiteral("date"), paramkey, startdate, enddate, defaultValue});
}

void QelMessageWriter::outTest(const QString& success, const QString& group,
                               const QString& message) {
  // The group goes ahead of the success word.
  WriteLine(out_, {QStringLiteral("test"), group, success, message});
}

void QelMessageWriter::outStatus(const QString& success, const QString& date,
                                 const QString& message) {
  WriteLine(out_, {QStringLiteral("status"), success, date, message});
}

void QelMessageWriter::outManage(const QString& success, const QString& message) {
  WriteLine(out_, {QStringLiteral("manage"), success, message});
}

void QelMessageWriter::outProgress(const QString& progress_type, int progress_total) {
  // -1 stands for no total and leaves the field out, while 0 is a real total and is written.
  if (progress_total == -1)
    WriteLine(out_, {progress_type});
  else
    WriteLine(out_, {progress_type, QString::number(progress_total)});
}

void QelMessageWriter::outProgress_increment(const QString& progress_message) {
  // An empty message drops the field altogether, so the line has no trailing TAB, unlike an empty
  // default value in outParams.
  if (progress_message.isEmpty())
    WriteLine(out_, {QStringLiteral("inc_progress")});
  else
    WriteLine(out_, {QStringLiteral("inc_progress"), progress_message});
}

void QelMessageWriter::outProgress_warning(const QString& progress_message) {
  // An empty warning counts as a plain step.
  if (progress_message.isEmpty())
    WriteLine(out_, {QStringLiteral("inc_progress")});
  else
    WriteLine(out_, {QStringLiteral("warn_progress"), progress_message});
}

void QelMessageWriter::outSetting(const QString& progress_type, int progress_total) {
  outProgress(progress_type, progress_total);
}

void QelMessageWriter::outSetting_increment(const QString& setting_type, const QString& group,
                                            const QString& key, const QString& value) {
  WriteLine(out_, {setting_type, group, key, value});
}

// An empty grouping still counts as a field, giving a line of five fields where the other overload
// gives four.
void QelMessageWriter::outSetting_increment(const QString& setting_type, const QString& group,
                                            const QString& key, const QString& value,
                                            const QString& grouping) {
  WriteLine(out_, {setting_type, group, key, value, grouping});
}

void QelMessageWriter::outWarning(const QString& key, const QString& message) {
  // Held lines go to the error stream although the warning itself goes to the output stream.
  FlushPending();
  WriteLine(out_, {QStringLiteral("warning"), key, message});
}

void QelMessageWriter::outMissing(const QString& paramkey, const QString& message) {
  const QString line = FormatLine({QStringLiteral("missing"), paramkey, message});
  // Duplicates are found by comparing the whole cleaned line, so one key with two texts is held
  // twice. Once flushed, the same line can be held and written again.
  if (!pending_.contains(line)) pending_.append(line);
}

void QelMessageWriter::outError(const QString& key, const QString& message) {
  FlushPending();
  WriteLine(err_, {QStringLiteral("error"), key, message});
}

void QelMessageWriter::clearMessages() { pending_.clear(); }
