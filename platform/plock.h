// An exclusive lock on a small file of its own, which the operating system
// releases when the descriptor closes or the process ends, however it ends.
// One holder at a time, across processes and within one process.
#pragma once

#include <cstdint>

// Opens (creating when missing) the file and locks it without waiting. The
// descriptor (closed on exec), or -1: *error gets kWinErrorSharingViolation
// when another holder has the lock, else the Windows error of the failure
// (kWinErrorAccessDenied when something other than a regular file has the
// name). A link under the name is never followed.
// The path is UTF-8, as the framework's Qt paths give it.
int PLockFileTry(const char* path, int32_t* error);
// Releases the lock and closes the descriptor; nothing for -1.
void PLockFileRelease(int fd);
