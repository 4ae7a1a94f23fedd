// Student demographics and special education: not exported yet; each export writes nothing until it is built.
#include "engine/expengine.h"

void ExpEngine::CreateStudentDemographics() {}

void ExpEngine::CreateStudentSpecialEducation() {}

void ExpEngine::ResetDemographicsRefs() {}
