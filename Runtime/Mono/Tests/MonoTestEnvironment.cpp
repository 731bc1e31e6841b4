// The script manager tests' environment (this executable's own).
#include "Runtime/Mono/Tests/MonoTestSupport.h"

VELTO_TEST_ENVIRONMENT(MonoTestEnvironment);
