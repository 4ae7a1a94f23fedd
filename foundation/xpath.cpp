/*
 * Holds a path as text in a fixed buffer, with a pointer into that buffer at the file name.
 * Whatever changes the text must also renew the pointer, because Create and Delete choose between
 * file and folder by it. The setters check a text before they write, so a refused one leaves the
 * path unchanged. Delete and DeleteTree call each other to work through nested folders, and one
 * XDeleteProgress travels along with them.
 */
#include "foundation/xpath.h"

#include <cstring>

#include "foundation/xdatetime.h"
#include "foundation/xexception.h"
#include "foundation/xfindfile.h"
#include "platform/pfile.h"
#include "platform/ptime.h"

namespace {

const uint32_t kReportIntervalMs = 125;

}  // namespace

XPath::XPath() : fileName_(nullptr) { path_[0] = 0; }

XPath::XPath(const char* text) : XPath() { Set(text); }

XPath::XPath(const XPath& other) : XPath() { *this = other; }

XPath& XPath::operator=(const XPath& other) {
  if (this != &other) {
    std::memcpy(path_, other.path_, sizeof(path_));
    // The pointer must aim into this object's own buffer, so the offset is carried over and not
    // the address; for "/out/x.yef" it is 5.
    fileName_ = other.fileName_ ? path_ + (other.fileName_ - other.path_) : nullptr;
  }
  return *this;
}

void XPath::SetFileNamePointer() {
  char* sep = std::strrchr(path_, '/');
  if (sep) {
    fileName_ = sep[1] ? sep + 1 : nullptr;
  } else {
    fileName_ = path_[0] ? path_ : nullptr;
  }
}

void XPath::Set(const char* text) {
  if (!text) {
    path_[0] = 0;
    fileName_ = nullptr;
    return;
  }
  // The first character alone decides, so ".hidden/x" is refused as well.
  if (text[0] == '.') ThrowError(0, "No support for relative paths: %s", text);
  size_t length = std::strlen(text);
  // Cutting would quietly name another file, so a long text is refused.
  if (length > static_cast<size_t>(kMaxPath)) {
    ThrowError(0, "Path length (%u) exceeds maximum %u: %s", static_cast<unsigned>(length),
               static_cast<unsigned>(kMaxPath), text);
  }
  std::memcpy(path_, text, length + 1);
  for (char* p = path_; *p; ++p) {
    if (*p == '\\') *p = '/';
  }
  SetFileNamePointer();
}

// Puts the name after the last separator, leaving room for reserve more
// characters, so that the text never exceeds kMaxPath.
void XPath::SetName(const char* name, int32_t reserve) {
  char* sep = std::strrchr(path_, '/');
  size_t length = std::strlen(path_);
  // Without a separator one is appended, so it counts against the room too.
  size_t keep = sep ? static_cast<size_t>(sep - path_) + 1 : length + 1;
  size_t nameLength = name ? std::strlen(name) : 0;
  // Signed, because keep can exceed kMaxPath. "/out/" keeps 5 and leaves 255, or 254 when a folder
  // name reserves one for its closing separator; the negative reserve of a temporary name widens
  // the room to 263.
  int64_t room = static_cast<int64_t>(kMaxPath) - static_cast<int64_t>(keep) - reserve;
  if (room < 0) room = 0;
  if (static_cast<int64_t>(nameLength) > room) {
    ThrowError(0, "Appended length (%u) would make path length exceed maximum %u.",
               static_cast<unsigned>(nameLength), static_cast<unsigned>(room));
  }
  if (!sep) path_[length] = '/';
  if (nameLength) std::memcpy(path_ + keep, name, nameLength);
  path_[keep + nameLength] = 0;
  fileName_ = nameLength ? path_ + keep : nullptr;
}

void XPath::SetFileName(const char* name) { SetName(name, 0); }

void XPath::SetTemporaryFileName(const char* name) { SetName(name, -kTemporaryRoom); }

void XPath::SetFolderName(const char* name) {
  // A non-empty name gets the trailing separator appended after it.
  SetName(name, name && name[0] ? 1 : 0);
  size_t length = std::strlen(path_);
  if (length == 0 || path_[length - 1] != '/') {
    path_[length] = '/';
    path_[length + 1] = 0;
  }
  fileName_ = nullptr;
}

XPath XPath::Parent() const {
  XPath parent(*this);
  if (fileName_) {
    char* sep = std::strrchr(parent.path_, '/');
    if (sep) {
      sep[1] = 0;
    } else {
      parent.path_[0] = 0;
    }
    parent.fileName_ = nullptr;
  } else if (!parent.StripLast()) {
    // For "C:/" StripLast leaves "C:" behind, which is no parent, so the text is emptied.
    parent.path_[0] = 0;
    parent.fileName_ = nullptr;
  }
  return parent;
}

std::string XPath::UnderSystemFolder(const std::string& folder) const {
  std::string path = folder;
  // Only one closing separator is dropped: "/a//" becomes "/a/" and joins to
  // "/a//SchoolConfig.xml".
  if (!path.empty() && path.back() == '/') path.pop_back();
  if (path_[0] != '/') path += '/';
  return path + path_;
}

bool XPath::StripLast() {
  size_t length = std::strlen(path_);
  if (length == 0) return false;
  // Dropping the last character first hides a closing separator from the search: "/out/" becomes
  // "/out", and the cut after the separator found leaves "/".
  path_[length - 1] = 0;
  char* sep = std::strrchr(path_, '/');
  if (!sep) {
    SetFileNamePointer();
    return false;
  }
  sep[1] = 0;
  fileName_ = nullptr;
  return true;
}

bool XPath::Exists() const {
  if (IsEmpty()) return false;
  return PPathClassify(path_) != kPPathMissing;
}

void XPath::Create() const {
  // The empty path is the current folder, which exists.
  if (IsEmpty() || Exists()) return;
  if (IsFolder()) {
    XPath parent(*this);
    // Climbs until an ancestor exists; each call then makes its own folder once the call for its
    // parent has returned. With no separator left there is nothing more to create, so a missing
    // start of the path raises.
    if (parent.StripLast()) {
      if (!parent.Exists()) parent.Create();
    } else if (!parent.Exists()) {
      ThrowError(0, "Error creating folder, volume does not exist: %s", parent.Text());
    }
    if (Exists()) return;
    char folder[sizeof(path_)];
    std::strcpy(folder, path_);
    folder[std::strlen(folder) - 1] = 0;
    // Not checked: the file operation that follows reports a missing folder.
    int32_t ignored = 0;
    PPathMakeFolder(folder, &ignored);
    return;
  }
  int32_t error = 0;
  int fd = PFileOpen(path_, kPFileWrite, kPFileCreateNew, &error);
  if (fd < 0) {
    if (error) ThrowError(error, "Error creating spec: %s", path_);
    return;
  }
  PFileClose(fd);
}

bool XPath::Delete(XDeleteProgress* progress) const {
  if (!Exists()) return false;
  int32_t error = 0;
  if (!IsFolder()) {
    if (PPathDeleteFile(path_, &error)) return true;
    if (error) ThrowError(error, "Could not delete spec: %s", path_);
    return false;
  }
  char folder[sizeof(path_)];
  std::strcpy(folder, path_);
  size_t length = std::strlen(folder);
  // Without the closing separator the system looks at a link itself and not at its target. A lone
  // "/" is kept, since cutting it would leave an empty text.
  if (length > 1) folder[length - 1] = 0;
  // A link named as a folder goes itself: walking it would delete the
  // contents of a folder outside the tree.
  if (PPathClassify(folder) == kPPathLink) return PPathDeleteFile(folder, &error);
  DeleteTree(*this, progress);
  return PPathRemoveFolder(folder, &error);
}

void XPath::DeleteTree(const XPath& folder, XDeleteProgress* progress) {
  XFindFile find("*.*", folder.Text(), XFindFile::kFindFiles | XFindFile::kFindFolders);
  find.BuildSpec();
  XPath entry;
  for (bool more = find.First(entry); more; more = find.Next(entry)) {
    if (entry.IsFolder()) {
      // This call empties the folder through DeleteTree and then removes it. Folders do not add to
      // the count.
      entry.Delete(progress);
      continue;
    }
    entry.Delete();
    if (!progress) continue;
    ++progress->filesDeleted;
    uint32_t now = PTickCount();
    // The first deleted file reports at once. The unsigned difference stays right when the tick
    // count wraps: 0x3D minus 0xFFFFFFC0 is 125.
    if (!progress->reported || now - progress->lastReportTick >= kReportIntervalMs) {
      progress->reported = true;
      progress->lastReportTick = now;
      progress->Report(progress->filesDeleted);
      progress->CheckCancel();
    }
  }
}

XString XPath::TimestampedName() const { return TimestampedName(XDateTime::Now()); }

XString XPath::TimestampedName(const XDateTime& now) const {
  XString name(fileName_ ? fileName_ : "");
  const char* noIndex = ".noindex";
  bool hadNoIndex = false;
  const char* dot = std::strrchr(name.Text(), '.');
  // This ending is set aside first so that the extension before it is found: "Trace.log.noindex"
  // splits into "Trace", ".log" and ".noindex".
  if (dot && std::strcmp(dot, noIndex) == 0) {
    hadNoIndex = true;
    name.SetLength(static_cast<int32_t>(dot - name.Text()));
  }
  XString extension;
  dot = std::strrchr(name.Text(), '.');
  if (dot) {
    int32_t at = static_cast<int32_t>(dot - name.Text());
    extension = name.Mid(at);
    name.SetLength(at);
  }
  // An earlier stamp of this month, and whatever follows it, gives way.
  XString month = now.Format("_YYYYMM");
  if (!month.IsEmpty()) {
    // In October 2013 "Trace_20131001080000_x" contains "_201310" and is cut to "Trace"; a stamp
    // from September stays, and the new one follows it.
    const char* earlier = std::strstr(name.Text(), month.Text());
    if (earlier) name.SetLength(static_cast<int32_t>(earlier - name.Text()));
  }
  XString result(name);
  result += now.Format("_YYYYMMDDHHNNSS");
  result += extension;
  if (hadNoIndex) result += noIndex;
  return result;
}

void DeleteYduFiles(const XPath& folder) {
  // Folders are not asked for, so one whose name ends in ".ydu" is left alone.
  XFindFile find("*.ydu", folder.Text(), XFindFile::kFindFiles);
  find.BuildSpec();
  XPath entry;
  for (bool more = find.First(entry); more; more = find.Next(entry)) {
    entry.Delete();
  }
}
