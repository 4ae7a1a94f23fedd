// Test code only: a named pipe under a file's name, as another program may
// leave one in a folder; opening it the ordinary way would wait for a writer
// or a reader for ever.
#pragma once

#include <sys/stat.h>

#include <string>

inline bool MakeNamedPipe(const std::string& path) { return mkfifo(path.c_str(), 0600) == 0; }
