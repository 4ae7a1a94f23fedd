/*
 * Zeroes the outputs that are given and reports no version.
 */
#include "platform/posversion.h"

bool POSVersionInfo(int32_t* platformId, int32_t* major, int32_t* minor) {
  if (platformId) *platformId = 0;
  if (major) *major = 0;
  if (minor) *minor = 0;
  return false;
}
