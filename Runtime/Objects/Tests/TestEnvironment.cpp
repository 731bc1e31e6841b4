#include "Runtime/Objects/Tests/ObjectTestSupport.h"

// The object-model tests run on the object model with the doubles of ObjectTestSupport.
VELTO_TEST_ENVIRONMENT(ObjectsTestEnvironment);
