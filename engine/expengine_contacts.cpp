// Parent, emergency, non-custodial and doctor contacts: not exported yet; each export writes nothing until it is built.
#include "engine/expengine.h"

void ExpEngine::CreateStudentMother() {}

void ExpEngine::CreateStudentFather() {}

void ExpEngine::CreateStudentEmergencyContact() {}

void ExpEngine::CreateStudentEmergencyContact1() {}

void ExpEngine::CreateStudentEmergencyContact2() {}

void ExpEngine::CreateStudentNonCustodialContact() {}

void ExpEngine::CreateStudentDoctor() {}

void ExpEngine::ResetContactRefs() {}
