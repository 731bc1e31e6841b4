#include "Runtime/Transform/Tests/TransformComponentSupport.h"

// The transform component tests run on the object model with the real transform classes.
VELTO_TEST_ENVIRONMENT(TransformComponentTestEnvironment);
