// Script-field serialization's tests: the script component's environment with the field scripts and
// this library's wiring.
#include "Runtime/Export/System/ManagedSystemCalls.h"
#include "Runtime/Mono/ManagedSerialization/SerializationCommands.h"
#include "Runtime/Mono/ManagedSerialization/Tests/ScriptFieldFixtures.h"
#include "Runtime/Mono/Tests/ScriptComponentTestSupport.h"

namespace
{
    class ManagedSerializationTestEnvironment : public ScriptComponentTestEnvironment
    {
    protected:
        void AfterEngineClasses() override
        {
            ScriptComponentTestEnvironment::AfterEngineClasses();
            field_fixtures::DeclareImages();
            // The curve, gradient and rect-offset classes create their native values through these.
            RegisterManagedSystemCalls();
            InstallManagedSerializationLayerServices();
            InitializeManagedSerialization();
        }
        void TearDown() override
        {
            CleanupManagedSerialization();
            ScriptComponentTestEnvironment::TearDown();
        }
    };
}

VELTO_TEST_ENVIRONMENT(ManagedSerializationTestEnvironment);
