// Conduct exports: not exported yet; each export writes nothing until it is built.
#include "engine/expengine.h"

void ExpEngine::CreateConductIncidents() {}

void ExpEngine::CreateConductIncidentTypes() {}

void ExpEngine::CreateConductOutcomes() {}

void ExpEngine::CreateConductOutcomeTypes() {}

void ExpEngine::ResetConductRefs() {}
