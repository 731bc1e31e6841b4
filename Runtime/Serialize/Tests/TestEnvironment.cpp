#include "Runtime/Serialize/Tests/SerializeTestSupport.h"

// The serialization tests run on the object model with their doubles and the conversion table.
VELTO_TEST_ENVIRONMENT(SerializeTestEnvironment);
