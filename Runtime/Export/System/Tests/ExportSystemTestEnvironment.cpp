// Starts the managed runtime once for the system calls' tests, with a class whose objects own a
// native record through their first field.
#include "Runtime/Export/System/Tests/ExportSystemTestSupport.h"

#include "ManagedApi/CoreModule/CoreModule.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Misc/Settings/PlayerSettings.h"
#include "Runtime/Misc/Settings/QualitySettings.h"
#include "Runtime/Objects/EngineClassImplementation.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/PlayerLoop/TimeManager.h"
#include "Testing/Harness/EngineTestEnvironment.h"
#include "Testing/Harness/Objects/ObjectModelTestEnvironment.h"

namespace exportsystemtests
{
    managed::Class* g_NativeOwnerClass = nullptr;

    class NativeOwner : public managed::Object
    {
    public:
        void* m_Ptr;
    };

    void DeclareSystemCallsTestImage(managed::Image* image)
    {
        auto owner = managed::DeclareClass<NativeOwner>(image, "Tests", "NativeOwner");
        owner.Field("m_Ptr", &NativeOwner::m_Ptr, managed::kFieldPrivate);
        g_NativeOwnerClass = owner;
    }
}

class ExportSystemTestEnvironment : public EngineTestEnvironment
{
public:
    void SetUp() override
    {
        managed::RegisterImageContents("SystemCallsTests.dll", &exportsystemtests::DeclareSystemCallsTestImage);
        RegisterCoreModuleImage();
        const char* arguments[] = { "VeltoExportSystemTests" };
        managed::StartupOptions options;
        options.argumentCount = 1;
        options.arguments = arguments;
        ASSERT_TRUE(managed::Startup(options));
        ASSERT_NE(nullptr, managed::ImageFromName("SystemCallsTests.dll"));
    }

    void TearDown() override { managed::Shutdown(); }
};

VELTO_TEST_ENVIRONMENT(ExportSystemTestEnvironment);

// The object model with the time manager's class, for the time calls, and the quality and player
// settings for the quality calls.
class ExportSystemObjectEnvironment : public ObjectModelTestEnvironment
{
protected:
    void BeforeEngineClasses() override
    {
        ProvideTimeManagerClassImplementation();
        ProvideInputManagerClassImplementation();
        ProvideScriptAssetClassImplementations();
        ProvideEngineClassImplementation(ClassID::QualitySettings, ConcreteClassImplementation<QualitySettings>());
        ProvideEngineClassImplementation(ClassID::PlayerSettings, ConcreteClassImplementation<PlayerSettings>());
    }
};

VELTO_TEST_ENVIRONMENT(ExportSystemObjectEnvironment);
