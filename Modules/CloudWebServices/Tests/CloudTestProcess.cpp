// The cloud service tests' process (see CloudTestEnvironment.h).
#include "Modules/CloudWebServices/Tests/CloudTestEnvironment.h"

namespace
{
    using CloudTestEnvironment = cloudtest::CloudServicesTestEnvironment;
}

VELTO_TEST_ENVIRONMENT(CloudTestEnvironment);
