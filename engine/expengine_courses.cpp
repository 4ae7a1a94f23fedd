// Courses and sections: not exported yet; each export writes nothing until it is built.
#include "engine/expengine.h"

void ExpEngine::CreateCourses() {}

void ExpEngine::CreateSections() {}

void ExpEngine::ResetCourseRefs() {}
