// Staff exports: not exported yet; each export writes nothing until it is built.
#include "engine/expengine.h"

void ExpEngine::CreateStaff() {}

void ExpEngine::CreateStaffContacts() {}

void ExpEngine::ResetStaffRefs() {}
