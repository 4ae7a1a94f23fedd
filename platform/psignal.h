// Process-wide signal dispositions.
#ifndef PLATFORM_PSIGNAL_H
#define PLATFORM_PSIGNAL_H

// Makes a write to a closed pipe fail with an error instead of ending the
// process, so that a front end that stops reading early cannot keep the
// status files from being written.
void IgnoreBrokenPipe();

#endif  // PLATFORM_PSIGNAL_H
