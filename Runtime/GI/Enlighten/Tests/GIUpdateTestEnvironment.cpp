// The GI update tests' process: the object model with the settings classes, so that a test can put
// graphics settings into their manager slot.
#include "Runtime/Misc/Settings/SettingsLayer.h"
#include "Testing/Harness/Objects/ObjectModelTestEnvironment.h"

namespace
{
    class GIUpdateTestEnvironment : public ObjectModelTestEnvironment
    {
    protected:
        void BeforeEngineClasses() override { ProvideSettingsClassImplementations(); }
    };
}

VELTO_TEST_ENVIRONMENT(GIUpdateTestEnvironment);
