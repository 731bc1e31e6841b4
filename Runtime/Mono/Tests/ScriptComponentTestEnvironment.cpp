// The script component tests' environment (this executable's own).
#include "Runtime/Mono/Tests/ScriptComponentTestSupport.h"

VELTO_TEST_ENVIRONMENT(ScriptComponentTestEnvironment);
