#include "Runtime/GameCode/Tests/CloneTestSupport.h"

// The cloning tests run on the object model with the real transforms and the cloning doubles.
VELTO_TEST_ENVIRONMENT(CloneTestEnvironment);
