// The Windows version information of the running system. Linux has none, so
// callers fall back to their "unknown Windows" answer.
#pragma once

#include <cstdint>

// Fills the platform id (1 Windows 9x, 2 NT) and the major and minor version
// and gives true; false when the system reports no Windows version.
bool POSVersionInfo(int32_t* platformId, int32_t* major, int32_t* minor);
