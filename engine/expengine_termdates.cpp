// Report periods: not exported yet; each export writes nothing until it is built.
#include "engine/expengine.h"

void ExpEngine::CreateTermDates() {}

void ExpEngine::ResetTermDateRefs() {}
