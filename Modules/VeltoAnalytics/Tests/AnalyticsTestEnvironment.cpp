// The analytics tests' process: the object model the analytics manager lives in.
#include "Testing/Harness/Objects/ObjectModelTestEnvironment.h"

namespace
{
    class AnalyticsTestEnvironment : public ObjectModelTestEnvironment
    {
    };
}

VELTO_TEST_ENVIRONMENT(AnalyticsTestEnvironment);
