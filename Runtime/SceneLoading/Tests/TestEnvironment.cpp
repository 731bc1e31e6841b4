#include "Runtime/SceneLoading/Tests/SceneTestSupport.h"

// The loading tests run on the object model with the real transforms and the loading doubles.
VELTO_TEST_ENVIRONMENT(SceneTestEnvironment);
