// Small one-line files that a front end reads in the output folder: the
// status file, the finished marker and the running marker. None of these
// operations raises or logs; the result tells what happened.
#pragma once

#include <QDateTime>
#include <QString>

#include <cstdint>

// The user's documents folder; empty without a sound home (HOME unset,
// relative or the root, as under a service), so nothing is ever made at the
// file-system root.
QString UserDocumentsFolder();
// The program's log folder under the XDG data folder ($XDG_DATA_HOME +
// "/Zentrova Software/Logs"), for a user without a sound home; empty when
// that variable holds no absolute folder either.
QString UserDataLogFolder();
// The folder used when a caller gives none: UserDocumentsFolder followed by
// "/Zentrova Software/Logs", else UserDataLogFolder; empty when neither is
// known, and then no marker is written, removed or read.
QString DefaultMarkerFolder();

// The whole content of the regular file at the path. False when there is
// none or it cannot be read; a link, a pipe or a device under the name is
// refused at once, never followed or waited on.
bool ReadWholeFile(const QString& path, QByteArray* bytes);
// What stands under the name when it is no regular file, for an error
// line: "a symbolic link", "a folder", "a named pipe or device"; empty for
// a regular file or nothing.
QString NotAFileText(const QString& path);

// Writes text and CR LF as the whole file (see SaveWholeFile); true when
// it was written.
bool WriteMarkerFile(const QString& folder, const QString& name, const QString& text);
// Writes the bytes as the whole file at the path: under a temporary name,
// synced and renamed over the file, so a reader finds the previous file or
// the complete new one. False when any step failed; the previous file stays.
bool SaveWholeFile(const QString& path, const QByteArray& bytes);
// True when the file was removed; the folder is created either way.
bool RemoveMarkerFile(const QString& folder, const QString& name);
// True when the file could be read and holds "Succeeded" in any case.
bool MarkerFileSucceeded(const QString& folder, const QString& name);

// The status line of a finished command: stamp, outcome word, message.
QString StatusLine(int32_t code, const QString& message, const QDateTime& when);
