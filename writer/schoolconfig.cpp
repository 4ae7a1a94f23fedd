/*
 * Keeps a folder's run state as sorted triples and moves them between a vector and an XML file.
 * Reading goes from the single-value readers or ReadAll through ForEachElement, which checks and
 * opens the file, to VisitElements, which hands each tag line to a callback. Writing streams the
 * vector in its own order and commits the file at the end. The element table links both
 * directions: the factories take their names from it by index, and ReadAll finds factories in it
 * by name.
 */
#include "writer/schoolconfig.h"

#include "foundation/xstring.h"
#include "foundation/xxmlfile.h"
#include "platform/codepage.h"
#include "platform/pfile.h"
#include "writer/atomicfile.h"

namespace {

const char kRoot[] = "SchoolConfig";

// Ties an element and its one accepted attribute to the factory for its entry, so ReadAll can turn
// a matching tag line into a triple.
struct Element {
  const char* name;
  const char* attribute;
  XStringTriple* (*make)(const char* value);
};

// In file order, which is the order of CompareXStringTriples.
const Element kElements[SchoolConfig::kEntryCount] = {
    {"GlobalFolder", "GlobalFolderValue", &SchoolConfig::MakeGlobalFolderEntry},
    {"LastBridgeLogLevel", "LastBridgeLogLevelValue", &SchoolConfig::MakeLastBridgeLogLevelEntry},
    {"LastBridgeVersion", "LastBridgeVersionValue", &SchoolConfig::MakeLastBridgeVersionEntry},
    {"LastDSN", "LastDSNValue", &SchoolConfig::MakeLastDSNEntry},
    {"LastDistrict", "LastDistrictValue", &SchoolConfig::MakeLastDistrictEntry},
    {"LastMasterFile", "LastMasterFileValue", &SchoolConfig::MakeLastMasterFileEntry},
    {"LastMasterFolder", "LastMasterFolderValue", &SchoolConfig::MakeLastMasterFolderEntry},
    {"LastSchoolNumber", "LastSchoolNumberValue", &SchoolConfig::MakeLastSchoolNumberEntry},
    {"LastSchoolYear", "LastSchoolYearValue", &SchoolConfig::MakeLastSchoolYearEntry},
    {"LastSecurityFile", "LastSecurityFileValue", &SchoolConfig::MakeLastSecurityFileEntry},
    {"OverlapInDays", "OverlapValue", &SchoolConfig::MakeOverlapInDaysEntry},
    {"Qel", "QelValue", &SchoolConfig::MakeQelEntry},
    {"UpdateDate", "UpdateDateValue", &SchoolConfig::MakeUpdateDateEntry},
    {"UpdateDateTime", "UpdateDateTimeValue", &SchoolConfig::MakeUpdateDateTimeEntry},
};

// Calls visit(element, attribute, value) with the first attribute of every
// element of the file xml has open under the root.
template <typename Visit>
void VisitElements(XXmlFile& xml, Visit visit) {
  XString tag;
  while (xml.ReadTag(tag)) {
    XString attribute;
    XString value;
    if (xml.ReadAttribute(attribute, value)) visit(tag, attribute, value);
    // Drops whatever follows the first attribute, so the next ReadTag starts on a new line; a
    // second attribute on the same line is not visited.
    xml.File().SkipRestOfLine();
  }
}

// VisitElements over the run state the system names file (UTF-8), so that
// a folder no Windows-1252 path can name is read too. Anything but a
// regular file is not opened at all: a pipe would hold the run and a link
// would read a file elsewhere.
template <typename Visit>
void ForEachElement(const std::string& file, Visit visit) {
  if (PPathClassifyUtf8(file.c_str()) != kPPathFile) return;
  XXmlFile xml;
  if (xml.OpenRootUtf8(file.c_str(), kRoot)) VisitElements(xml, visit);
}

// The system's name of the folder's run state.
std::string SystemFile(const XPath& folder) {
  return Win1252ToUtf8(SchoolConfig::File(folder).Text());
}

// The last value of the element with exactly this attribute name, of the
// file forEach walks.
template <typename ForEach>
bool ReadValueOf(ForEach forEach, const char* element, const char* attribute, XString* out) {
  bool found = false;
  forEach([&](const XString& tag, const XString& name, const XString& value) {
    // Both names must match exactly, case included: updatedate is not UpdateDate. The walk goes on
    // after a match, so a later one overwrites it: 14-Mar-2013 followed by 02-Apr-2013 gives
    // 02-Apr-2013.
    if (tag == element && name == attribute) {
      *out = value;
      found = true;
    }
  });
  return found;
}

bool ReadValue(const XPath& folder, const char* element, const char* attribute, XString* out) {
  return ReadValueOf([&folder](auto visit) { ForEachElement(SystemFile(folder), visit); }, element,
                     attribute, out);
}

XStringTriple* Make(int index, const char* value) {
  // The index is a position in kElements, and the factories below pass it as a literal, so moving
  // a table row without renumbering them would give entries the wrong names. Index 3, for example,
  // yields LastDSN with LastDSNValue. The caller owns the result.
  return new XStringTriple(kElements[index].name, kElements[index].attribute, value);
}

}  // namespace

XPath SchoolConfig::File(const XPath& folder) {
  XPath path(folder);
  path.SetFileName("SchoolConfig.xml");
  return path;
}

XDate SchoolConfig::ReadUpdateDate(const XPath& folder) {
  XString value;
  int32_t number = XDate::kNull;
  if (ReadValue(folder, "UpdateDate", "UpdateDateValue", &value)) {
    XDate::Parse(value, "dd-mmm-yyyy", &number);
  }
  return XDate(number);
}

XDateTime SchoolConfig::ReadUpdateDateTime(const XPath& folder) {
  XString value;
  int32_t day = XDate::kNull;
  int32_t ms = XTime::kNull;
  if (ReadValue(folder, "UpdateDateTime", "UpdateDateTimeValue", &value)) {
    // The full pattern is applied twice to the same text, once for the day and once for the
    // milliseconds within it: 14-Mar-2013 23:16:46 gives that day and 83806000.
    XDate::Parse(value, "dd-mmm-yyyy hh:nn:ss", &day);
    XTime::Parse(value, "dd-mmm-yyyy hh:nn:ss", &ms);
  }
  return XDateTime(XDate(day), XTime(ms));
}

XPath SchoolConfig::ReadGlobalFolder(const XPath& folder) {
  XString value;
  XPath path;
  if (ReadValue(folder, "GlobalFolder", "GlobalFolderValue", &value)) path.Set(value);
  return path;
}

XPath SchoolConfig::ReadGlobalFolderUtf8(const std::string& folder) {
  XString value;
  XPath path;
  // File is given the root folder just to obtain the file name as an XPath; the real folder stays
  // UTF-8 and is combined with it by UnderSystemFolder.
  const std::string file = SchoolConfig::File(XPath("/")).UnderSystemFolder(folder);
  if (ReadValueOf([&file](auto visit) { ForEachElement(file, visit); }, "GlobalFolder",
                  "GlobalFolderValue", &value)) {
    path.Set(value);
  }
  return path;
}

void SchoolConfig::ReadAll(const XPath& folder, XVector& entries) {
  // Emptied before the file is looked at, so a missing file leaves no entries from an earlier
  // state.
  XVector::DeleteTriples(&entries);
  const std::string file = SystemFile(folder);
  ForEachElement(file, [&](const XString& tag, const XString& name, const XString& value) {
    for (const Element& element : kElements) {
      if (tag == element.name && name == element.attribute) {
        // SetEntry rather than a plain append: a repeated element replaces its earlier entry, so
        // the last one wins here as in ReadValueOf.
        SetEntry(entries, element.make(value));
        return;
      }
    }
  });
}

void SchoolConfig::SetEntry(XVector& entries, XStringTriple* entry) {
  int32_t index = 0;
  // The search relies on the vector being sorted by its own comparator. The old triple leaves the
  // vector before it is deleted, so the vector never holds a dangling pointer.
  if (void* old = entries.BinarySearch(entry, &index)) {
    entries.RemoveAt(index);
    delete static_cast<XStringTriple*>(old);
  }
  try {
    // The caller has already handed the entry over, so a failed insertion must free it here.
    entries.AddSorted(entry);
  } catch (...) {
    delete entry;
    throw;
  }
}

void SchoolConfig::Write(const XPath& folder, const XVector& entries) {
  XXmlFile xml;
  // Set up before the first write. If an exception leaves this method ahead of Commit, the
  // folder's earlier file stays as it was, which is why Commit comes after the end tag.
  AtomicFile atomic(xml.File(), SchoolConfig::File(folder));
  xml.WriteStartTag(kRoot);
  for (int32_t i = 0; i < entries.Count(); ++i) {
    const XStringTriple* entry = static_cast<const XStringTriple*>(entries.At(i));
    if (!entry) continue;
    xml.WriteTagOpen(entry->first);
    xml.WriteAttribute(entry->second, entry->third);
    xml.File().WriteString("/>");
    xml.File().WriteLineEnd();
  }
  xml.WriteEndTag(kRoot);
  atomic.Commit();
}

void SchoolConfig::WriteGlobalFolder(const XPath& folder, const char* value) {
  XVector entries(1, &CompareXStringTriples);
  try {
    SetEntry(entries, MakeGlobalFolderEntry(value));
    Write(folder, entries);
  } catch (...) {
    // The vector holds raw pointers, so the entry is freed on the failing path here and on the
    // normal path below.
    XVector::DeleteTriples(&entries);
    throw;
  }
  XVector::DeleteTriples(&entries);
}

XStringTriple* SchoolConfig::MakeGlobalFolderEntry(const char* value) { return Make(0, value); }
XStringTriple* SchoolConfig::MakeLastBridgeLogLevelEntry(const char* value) {
  return Make(1, value);
}
XStringTriple* SchoolConfig::MakeLastBridgeVersionEntry(const char* value) {
  return Make(2, value);
}
XStringTriple* SchoolConfig::MakeLastDSNEntry(const char* value) { return Make(3, value); }
XStringTriple* SchoolConfig::MakeLastDistrictEntry(const char* value) { return Make(4, value); }
XStringTriple* SchoolConfig::MakeLastMasterFileEntry(const char* value) { return Make(5, value); }
XStringTriple* SchoolConfig::MakeLastMasterFolderEntry(const char* value) { return Make(6, value); }
XStringTriple* SchoolConfig::MakeLastSchoolNumberEntry(const char* value) { return Make(7, value); }
XStringTriple* SchoolConfig::MakeLastSchoolYearEntry(const char* value) { return Make(8, value); }
XStringTriple* SchoolConfig::MakeLastSecurityFileEntry(const char* value) { return Make(9, value); }
XStringTriple* SchoolConfig::MakeOverlapInDaysEntry(const char* value) { return Make(10, value); }
XStringTriple* SchoolConfig::MakeQelEntry(const char* value) { return Make(11, value); }
XStringTriple* SchoolConfig::MakeUpdateDateEntry(const char* value) { return Make(12, value); }
XStringTriple* SchoolConfig::MakeUpdateDateTimeEntry(const char* value) { return Make(13, value); }
