// The last step of a write under a temporary name: the finished file takes
// the place of its target in one move, so a reader sees either the old file
// or the new one, never a mixture.
#pragma once

#include <cstdint>

// Renames from to to, replacing an existing file at to; both lie in one
// folder. Windows-1252 paths; false with the Windows error through *error.
bool PFileReplace(const char* from, const char* to, int32_t* error);

// Renames from to to only when nothing stands at to, in one step, so a
// finished file never takes the place of another. False with the Windows
// error through *error; ERROR_FILE_EXISTS (80) when to is taken.
bool PFileRenameNoReplace(const char* from, const char* to, int32_t* error);
