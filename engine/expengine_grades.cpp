// Grade bins, grade comments, student grades and terms: not exported yet; each export writes nothing until it is built.
#include "engine/expengine.h"

void ExpEngine::LoadGradeBins() {}

void ExpEngine::CreateGradeComments() {}

void ExpEngine::CreateStudentGrades() {}

void ExpEngine::CreateTerms() {}

void ExpEngine::ResetGradeRefs() {}
