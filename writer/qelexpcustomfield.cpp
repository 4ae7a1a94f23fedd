/*
 * Writes custom field declarations as directive lines, either into an open header file or into a
 * definition file of their own. AddField fills two vectors: the list itself keeps declaration
 * order for output, and names_ keeps sorted copies of the names for the duplicate check. WriteFile
 * picks one of two instruction texts by the path's extension, then appends the field lines and the
 * list's own header entry. It commits only at the end, so an exception on the way leaves no
 * finished file.
 */
#include "writer/qelexpcustomfield.h"

#include <cstring>

#include "foundation/xfile.h"
#include "writer/atomicfile.h"

namespace {

// The directive words and what the definition file says of each.
struct Directive {
  const char* word;
  const char* placement;
};
// WriteFile prints the words in this order.
const Directive kDirectives[] = {
    {"#custombasicfield", "To have it appear on the ID tab"},
    {"#customschoolfield", "To have it appear on the School tab"},
    {"#customcomfield", "To have it appear on the Contact tab"},
    {"#custommedfield", "To have it appear in the Medical Section"},
    {"#customgradefield", "To have it appear as a Grade column"},
    {"#customcndoutfield", "To have it appear in the Conduct Outcomes Section"},
    {"#customcndinfield", "To have it appear in the Conduct Incident Section"},
    {"#customhiddenfield", "To have it not appear in Vantoro"},
};

// For plain text lines. Inside QelExpCustomField the member of the same name hides it.
void WriteLine(XFile& file, const char* text) {
  file.WriteString(text);
  file.WriteString("\r\n");
}

// A quote inside a value would end its quoted pair early, a line break the
// directive's line.
XString Unquoted(const XString& text) {
  XString copy(text);
  copy.RemoveChars("\"\r\n");
  return copy;
}

// The comparison is case-sensitive and looks at the text after the last dot, so "Def.yde" is a
// definition file while "Def.YDE" gets the listing text.
bool HasDefinitionExtension(const XPath& path) {
  const char* dot = std::strrchr(path.Text(), '.');
  return dot && std::strcmp(dot + 1, "yde") == 0;
}

}  // namespace

QelExpCustomField::QelExpCustomField(const char* fieldName, const char* fieldTitle,
                                     const char* fieldDirective, const char* fieldFormat)
    : name(fieldName), title(fieldTitle), directive(fieldDirective), format(fieldFormat) {}

// The quotes written here are the only ones on the line, because the values lose theirs. A name of
// Say "Hi" comes out as "Say Hi".
void QelExpCustomField::WriteLine(XFile& file, bool asComment) const {
  if (asComment) file.WriteString("//");
  file.WriteString(Unquoted(directive));
  file.WriteString(" \"");
  file.WriteString(Unquoted(name));
  file.WriteString("\" \"");
  file.WriteString(Unquoted(title));
  file.WriteString("\" \"");
  file.WriteString(Unquoted(format));
  file.WriteString("\"\r\n");
}

QelExpCustomFieldList::QelExpCustomFieldList(const char* fileName, const char* headerTitle,
                                             const char* headerDataFileName)
    : XVector(20),
      names_(20, CompareXStrings),
      header_(XString(headerTitle), XString(headerDataFileName)),
      fileName_(fileName) {}

// The names are separate copies, not the fields' own strings, so both sets have to be deleted.
QelExpCustomFieldList::~QelExpCustomFieldList() {
  DeleteAll();
  names_.DeleteAll();
}

bool QelExpCustomFieldList::AddField(const char* name, const char* title, const char* directive,
                                     const char* format) {
  XString probe(name);
  int32_t index = 0;
  // Names differing only in case count as different: "Zeta" and "zeta" can both be declared.
  if (names_.BinarySearch(&probe, &index)) return false;
  XString* copy = new XString(probe);
  try {
    names_.AddSorted(copy);
  } catch (...) {
    // The vector did not take the copy, so it still belongs to this method.
    delete copy;
    throw;
  }
  QelExpCustomField* field = new QelExpCustomField(name, title, directive, format);
  try {
    Add(field);
  } catch (...) {
    delete field;
    // The name went in before the field, so a failed Add has to take it out again. Left behind, it
    // would make a later declaration of that name count as a duplicate although no field carries
    // it.
    int32_t at = 0;
    if (names_.BinarySearch(copy, &at)) {
      names_.RemoveAt(at);
      delete copy;
    }
    throw;
  }
  return true;
}

QelExpCustomField* QelExpCustomFieldList::Field(int32_t index) const {
  return static_cast<QelExpCustomField*>(At(index));
}

void QelExpCustomFieldList::WriteFields(XFile& file) const {
  for (int32_t i = 0; i < Count(); ++i) Field(i)->WriteLine(file, false);
}

void QelExpCustomFieldList::WriteInclude(XFile& file) const {
  if (Count() == 0) return;
  file.WriteString("// ");
  file.WriteString(header_.Title());
  file.WriteString("\r\n#include \"");
  file.WriteString(fileName_);
  file.WriteString("\"\r\n\r\n");
}

void QelExpCustomFieldList::WriteFile(const XPath& path) const {
  // The instructions tell users to edit this file, so a later run must not replace their changes.
  if (path.Exists()) return;
  const QelExpCustomField* example = nullptr;
  // The loop runs on to the end, so the last field with a directive becomes the example. With
  // BusRoute, Plain (no directive) and Health it is Health.
  for (int32_t i = 0; i < Count(); ++i) {
    if (!Field(i)->directive.IsEmpty()) example = Field(i);
  }
  bool definition = HasDefinitionExtension(path);
  if (definition && !example) return;

  XFile file;
  // Until Commit the output counts as unfinished; leaving early through an exception drops it.
  AtomicFile guard(file, path);
  char rule[97];
  std::memset(rule, '/', 96);
  // The buffer has 97 places: 96 slashes and the end of the string.
  rule[96] = 0;
  WriteLine(file, rule);
  file.WriteString("// ");
  WriteLine(file, header_.Title());
  WriteLine(file, "//");
  WriteLine(file, "// Instructions:");
  WriteLine(file, "//");
  WriteLine(file, "// To include a user-defined field in the export:");
  if (!definition) {
    WriteLine(file, "// Listed below are the list of custom fields exported by this bridge.  ");
    WriteLine(file, "// You can control many aspects of the custom field:");
    WriteLine(file,
              "//\t1. If the field you want is listed as #customhiddenfield change it to "
              "another field type");
    WriteLine(file,
              "//\t   so that it is displayed, or change the type of custom field to place "
              "it elsewhere as listed below:");
    for (const Directive& d : kDirectives) {
      file.WriteString("//\t\t");
      file.WriteString(d.word);
      // This one word is followed by a blank before its tabs; the expected text in the tests
      // includes it.
      if (std::strcmp(d.word, "#customgradefield") == 0) file.WriteString(" ");
      file.WriteString("\t\t");
      WriteLine(file, d.placement);
    }
    WriteLine(file,
              "//\t2. Change the second quoted field on the line to the title you wish "
              "the field to appear as.");
    WriteLine(file, "//");
    WriteLine(file, "");
  } else {
    // This branch can use the example without a check: a definition path without one has already
    // returned. The listing branch has no such guarantee.
    WriteLine(file,
              "//\t1. Find the line representing the field you wish to define from the "
              "list below.  ");
    WriteLine(file, "//       Consult your user guide for information on available fields.");
    WriteLine(file,
              "//\t2. Remove the \"//\" from the start of the line you wish to include.  "
              "This lets Quvi");
    WriteLine(file, "//\t\t\"see\" the field during import.");
    WriteLine(file,
              "//\t3. Change the second quoted field on the line to the title you wish "
              "the field to appear");
    // The example field's directive line, as it stands and as it would be.
    auto writeExample = [&file, example](const char* lead, const XString& exampleTitle) {
      // Writes directive, name and title only, without the format value that the real field lines
      // carry.
      file.WriteString(lead);
      file.WriteString(example->directive);
      file.WriteString(" \"");
      file.WriteString(example->name);
      file.WriteString("\" \"");
      file.WriteString(exampleTitle);
      WriteLine(file, "\"");
    };
    file.WriteString("//       beside in Vantoro.  For example, to include ");
    file.WriteString(example->title);
    WriteLine(file, " as Health #, change the");
    WriteLine(file, "//       first field from: ");
    WriteLine(file, "//");
    writeExample("//           //", example->title);
    WriteLine(file, "//");
    WriteLine(file, "//       to");
    WriteLine(file, "//");
    writeExample("//           ", "Health #");
    WriteLine(file, "//");
    WriteLine(file,
              "//  IMPORTANT: The titles you choose for custom fields must be unique or "
              "else the data will not");
    WriteLine(file, "//             import correctly.");
    WriteLine(file, "//");
    WriteLine(file, "");
  }
  // Fields without a directive are left out here, unlike in WriteFields. Since commented starts as
  // true, a field normally appears behind "//" and takes effect once the user removes that.
  for (int32_t i = 0; i < Count(); ++i) {
    const QelExpCustomField* field = Field(i);
    if (!field->directive.IsEmpty()) field->WriteLine(file, field->commented);
  }
  if (definition) WriteLine(file, "");
  // A list whose header has no fields ends after its field lines, without title, include or "*".
  if (header_.FieldCount() > 0) {
    header_.WriteHeader(file);
    if (header_.IncludeSafely()) {
      header_.WriteSafeInclude(file);
    } else {
      header_.WriteInclude(file);
    }
    WriteLine(file, "*");
    WriteLine(file, "");
  }
  // Has to stay the last step, since whatever is written before it may still throw.
  guard.Commit();
}
