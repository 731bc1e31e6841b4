// The resource tests' environment: the loading tests' object model with a font double and the
// resource manager.
#include "Runtime/Misc/Assets/ResourceManager.h"
#include "Runtime/Misc/Assets/Tests/ResourceTestSupport.h"
#include "Runtime/Objects/EngineClassImplementation.h"

namespace
{
    class ResourceTestEnvironment : public PersistentTestEnvironment
    {
    protected:
        void BeforeEngineClasses() override
        {
            PersistentTestEnvironment::BeforeEngineClasses();
            ProvideEngineClassImplementation(ClassID::Font, ConcreteClassImplementation<FontRecorder>());
            ProvideResourceManagerClassImplementation();
        }
    };
}

VELTO_TEST_ENVIRONMENT(ResourceTestEnvironment);
