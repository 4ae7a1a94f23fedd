// Medical notes and medical conditions: not exported yet; each export writes nothing until it is built.
#include "engine/expengine.h"

void ExpEngine::CreateStudentMedicalConditions() {}

void ExpEngine::CreateStudentMedicalNotes() {}

void ExpEngine::ResetMedicalRefs() {}
