/*
 * Runs both translations over tables of cases; the path cases query the real file system, so they
 * need /tmp to be a folder and the no-such names to be absent.
 */
#include "platform/winerror.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace {

TEST(PWinError, MapsErrnoToWindowsCodes) {
  struct Case {
    int err;
    int32_t win;
  };
  const Case kCases[] = {
      {0, 0},           {ENOENT, 2},   {ENOTDIR, 3},        {EMFILE, 4}, {EACCES, 5},
      {EPERM, 5},       {EISDIR, 5},   {EROFS, 19},         {EBUSY, 32}, {EEXIST, 80},
      {ENOSPC, 112},    {EDQUOT, 112}, {ENAMETOOLONG, 206}, {EBADF, 6},  {ENOTEMPTY, 145},
      {EOWNERDEAD, 31},  // no Windows counterpart: general failure
  };
  for (const Case& c : kCases) EXPECT_EQ(c.win, PWinError(c.err)) << c.err;
}

TEST(PWinError, MissingFolderIsPathNotFound) {
  struct Case {
    int err;
    const char* path;
    int32_t win;
  };
  // With its trailing slash dropped, "/no-such-folder-here/sub/" is judged by
  // "/no-such-folder-here" and gives 3, while "/tmp/no-such-entry-here/" is judged by "/tmp" and
  // gives 2. EACCES stays 5 although the folder is missing.
  const Case kCases[] = {
      {ENOENT, "/no-such-entry-here", 2},
      {ENOENT, "/no-such-folder-here/x.txt", 3},
      {ENOENT, "/no-such-folder-here/sub/", 3},
      {ENOENT, "/tmp/no-such-entry-here/", 2},
      {ENOENT, "bare-name", 2},
      {ENOENT, nullptr, 2},
      {EACCES, "/no-such-folder-here/x.txt", 5},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(c.win, PWinErrorForPath(c.err, c.path)) << (c.path ? c.path : "(null)");
  }
}

}  // namespace
