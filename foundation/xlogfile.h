// A logger that writes a titled log file, opened and closed for every
// message, or prints to standard output when it was never started. A file
// that cannot be opened gives way to one of the time-stamped name beside it.
// One instance lives for the whole process; nothing starts it or logs
// through it.
#pragma once

#include "foundation/xlog.h"
#include "foundation/xpath.h"
#include "foundation/xstring.h"

class XTextFile;

class XLogFile : public XLog {
 public:
  XLogFile();
  ~XLogFile() override;
  XLogFile(const XLogFile&) = delete;
  XLogFile& operator=(const XLogFile&) = delete;

  // Creates the file afresh with the title, the date and time and the
  // system's name. Raises when the time-stamped file cannot be opened either.
  void Start() override;
  // Forgets the file; later messages go to standard output.
  void Stop() override;
  bool HasFile() const override;
  void Write(int32_t level, const char* message) override;

  const XPath& Path() const { return path_; }
  // Raises as XPath::Set does.
  void SetPath(const char* path) { path_.Set(path); }
  void SetTitle(const char* title) { title_ = title; }
  void SetQuiet(bool quiet) { quiet_ = quiet; }

 private:
  // Opens the file in the mode; on failure switches to the time-stamped
  // name, opens that for writing and notes the failure in it.
  void OpenOrFallBack(int32_t mode);

  bool quiet_ = false;
  XPath path_;
  XString title_;
  XTextFile* textFile_ = nullptr;  // owned; made by Start
};

// The process's one instance, built during static initialisation.
extern XLogFile gObjectLog;
