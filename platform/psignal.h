// Process-wide signal dispositions.
#pragma once

// Makes a write to a closed pipe fail with an error instead of ending the
// process, so that a front end that stops reading early cannot keep the
// status files from being written.
void IgnoreBrokenPipe();

// Makes SIGTERM and SIGINT ask the work to stop instead of ending the
// process at once: the handler only records the signal, and the work checks
// StopSignal at safe points and fails the way any failure does, so the
// status files are still written. A work that may block in a driver call
// adds the stop watcher (platform/pstopwatcher.h).
void InstallStopSignals();
// The stop signal that arrived, or 0.
int StopSignal();
// Records signal as the handler does, or withdraws the request with 0: lets
// tests stop the work at a chosen point without signalling the process.
void SetStopSignal(int signal);
// A descriptor that turns readable when a stop is requested (by a signal or
// SetStopSignal), for a thread that waits for the request; -1 before
// InstallStopSignals.
int StopSignalDescriptor();
