// Script-field serialization's tests: the script component's environment with the field scripts and
// this library's wiring.
#include "Runtime/Misc/ModuleInterfaces.h"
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
            field_fixtures::RegisterNativeValueCalls();
            InstallManagedSerializationLayer();
            // The style rows are covered through a double of the GUI module.
            SetIIMGUI(&field_fixtures::GetGUIModuleDouble());
            InitializeManagedSerialization();
        }
        void TearDown() override
        {
            CleanupManagedSerialization();
            SetIIMGUI(nullptr);
            field_fixtures::ReleaseNativeValues();
            ScriptComponentTestEnvironment::TearDown();
        }
    };
}

VELTO_TEST_ENVIRONMENT(ManagedSerializationTestEnvironment);
