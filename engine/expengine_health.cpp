// Health history: not exported yet; each export writes nothing until it is built.
#include "engine/expengine.h"

void ExpEngine::CreateStudentHealthHistory(const XString&) {}

void ExpEngine::ResetHealthRefs() {}
