#include "Runtime/Serialize/Persistent/Tests/PersistentTestSupport.h"

// The loading tests run on the object model with the watched game objects and transforms.
VELTO_TEST_ENVIRONMENT(PersistentTestEnvironment);
