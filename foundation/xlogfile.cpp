/*
 * Keeps one XTextFile from Start to Stop, but has it open only while something is being written.
 * Start writes the head and closes the file; Write then reopens it to append a single message.
 * Whether textFile_ is null decides where Write sends a message: to the file, or to standard
 * output.
 */
#include "foundation/xlogfile.h"

#include <cstdio>

#include "foundation/xdatetime.h"
#include "foundation/xexception.h"
#include "foundation/xtextfile.h"
#include "foundation/xversion.h"

XLogFile gObjectLog;

XLogFile::XLogFile() = default;

XLogFile::~XLogFile() { Stop(); }

void XLogFile::OpenOrFallBack(int32_t mode) {
  try {
    textFile_->Open(path_, mode);
  } catch (const XException& e) {
    const XString failure = XString("XLogFile::Start(): ") + e.what() + "\r\n";
    // The new name stays in path_, so later messages append to the time-stamped file instead of
    // trying the first one again.
    path_.SetFileName(path_.TimestampedName());
    textFile_->Open(path_, XFile::kWrite);
    textFile_->WriteString(failure);
  }
}

void XLogFile::Start() {
  // On a repeated Start this frees the earlier XTextFile before the pointer is replaced.
  Stop();
  textFile_ = new XTextFile('\t', "", "", "");
  OpenOrFallBack(XFile::kWrite);
  textFile_->WriteString(title_);
  textFile_->WriteString("\r\n");
  textFile_->WriteString(XDateTime::Now().Format("WWW, MMM DD, YYYY: HH:NN:SS AA"));
  textFile_->WriteString("\r\n");
  textFile_->WriteString("OS: ");
  textFile_->WriteString(GetOSName());
  textFile_->WriteString("\r\n\r\n");
  // Closing would swallow a failed write; the log raises it as it always has.
  textFile_->Flush();
  textFile_->Close();
}

void XLogFile::Stop() {
  delete textFile_;
  textFile_ = nullptr;
}

bool XLogFile::HasFile() const { return !path_.IsEmpty(); }

void XLogFile::Write(int32_t level, const char* message) {
  if (quiet_) return;
  if (textFile_ == nullptr) {
    if (level == kLogNote)
      std::printf("%s\n", message);
    else
      std::printf("[%-7s] %s\n", LogLevelName(level), message);
    std::fflush(stdout);
    return;
  }
  OpenOrFallBack(XFile::kWrite | XFile::kAppend);
  textFile_->WriteString(message);
  textFile_->WriteString("\r\n");
  textFile_->Flush();
  textFile_->Close();
}
