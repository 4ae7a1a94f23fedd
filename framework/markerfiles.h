// Small one-line files that a front end reads in the output folder: the
// status file, the finished marker and the running marker. None of these
// operations raises or logs; the result tells what happened.
#ifndef FRAMEWORK_MARKERFILES_H
#define FRAMEWORK_MARKERFILES_H

#include <QDateTime>
#include <QString>

#include <cstdint>

// The folder used when a caller gives none: the documents folder followed
// by "/Zentrova Software/Logs".
QString DefaultMarkerFolder();

// Writes text and CR LF as the whole file (see SaveWholeFile); true when
// it was written.
bool WriteMarkerFile(const QString& folder, const QString& name,
                     const QString& text);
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

#endif  // FRAMEWORK_MARKERFILES_H
