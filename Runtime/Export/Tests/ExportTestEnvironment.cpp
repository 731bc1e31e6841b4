// The export layer tests' environment (this executable's own).
#include "Runtime/Export/Tests/ExportTestSupport.h"

VELTO_TEST_ENVIRONMENT(ExportTestEnvironment);
