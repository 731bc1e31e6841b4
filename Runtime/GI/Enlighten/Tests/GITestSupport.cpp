/*
 * Gives each GI test a temporary data folder, a captured log and a leak check on the kit's
 * allocations, on top of one object model shared by the whole test binary. GITestEnvironment sets
 * up the engine classes once; GIDataTest then installs its services in SetUp and takes them down
 * in TearDown. The log callback is a plain function and reaches the running test through a static
 * pointer, so only one GIDataTest can be active at a time. NewGITestLight builds on the object
 * model and needs the environment to be up.
 */
#include "Runtime/GI/Enlighten/Tests/GITestSupport.h"

#include <cstdlib>
#include <ftw.h>

#include "Platform/GIKit/GeoAllocator.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/GI/Enlighten/GILayer.h"
#include "Runtime/GI/Enlighten/GIManager.h"
#include "Runtime/SceneLoading/LoadingServices.h"
#include "Runtime/Utilities/CoreServices.h"
#include "Runtime/Camera/Lighting/Light.h"
#include "Runtime/Camera/Lighting/LightProbes.h"
#include "Runtime/Camera/Lighting/LightmapSettings.h"
#include "Runtime/Camera/Lighting/RenderSettings.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Misc/Settings/SettingsLayer.h"
#include "Runtime/Scripting/ClassTables/CoreScriptingClasses.h"
#include "Runtime/Shaders/BuiltinShaderParamNames.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material/MaterialsLayer.h"
#include "Runtime/Shaders/ShaderAsset/ScriptMapper.h"
#include "Runtime/Shaders/ShaderAsset/Shader.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"
#include "Testing/Harness/Objects/ObjectModelTestEnvironment.h"

namespace
{
    // Called by nftw for each entry. remove handles files and empty directories alike, and a
    // non-zero result stops the walk.
    int GIRemoveOne(const char* path, const struct stat*, int, struct FTW*) { return remove(path); }

    GIDataTest* s_GILoggingTest = nullptr;
    CoreServices s_GIPreviousCoreServices;

    bool GIQuietConsole(int, const char*, va_list) { return false; }
}

namespace
{
    // The object model of the GI tests: transforms, lights, render settings, shaders, materials,
    // textures, light probes and the lightmap settings. Add the classes further GI tests need here:
    // a test binary starts one object model.
    class GITestEnvironment : public ObjectModelTestEnvironment
    {
    protected:
        void BeforeEngineClasses() override
        {
            // The change dispatches are created ahead of the transform classes and everything
            // provided after them.
            CreateTransformChangeDispatch();
            CreateTransformHierarchyChangeDispatch();
            ProvideTransformClassImplementations();
            ProvideLightClassImplementation();
            ProvideRenderSettingsClassImplementation();
            ProvideShaderClassImplementation();
            ProvideScriptMapperClassImplementation();
            ProvideMaterialsClassImplementations();
            ProvideTextureClassImplementations();
            ProvideRenderTextureClassImplementation();
            ProvideLightProbesClassImplementation();
            ProvideLightmapSettingsClassImplementation();
            ProvideSettingsClassImplementations();  // graphics settings in their slot (worker counts)
            InitBuiltinShaderParamNames();
            InitializeShaderPropertyNames();
        }
        void AfterEngineClasses() override
        {
            // The scripting class tables fill on first use and log every class this binary does not
            // declare; fill them here so that no test's captured log depends on which test ran first.
            (void)GetCoreScriptingClasses();
        }
    };
}

VELTO_TEST_ENVIRONMENT(GITestEnvironment);

void GIDataTest::SetUp()
{
    CreateFileSystem();
    // A writable array and not a pointer to a literal, because mkdtemp replaces the six X
    // characters in place.
    char pattern[] = "/tmp/velto-gi-XXXXXX";
    const char* made = mkdtemp(pattern);
    ASSERT_NE(nullptr, made);
    folder = made;
    InstallGILayer();
    s_GILoggingTest = this;
    s_GIPreviousCoreServices = GetCoreServices();
    // Starts from a copy of the current services, so everything except the two log hooks keeps
    // working as before.
    CoreServices services = s_GIPreviousCoreServices;
    services.logEntryHandlersInvoker = &OnGILogEntry;
    services.logPrintHook = &GIQuietConsole;
    InstallCoreServices(services);
    // Taken last, so that whatever the steps above allocate counts towards the baseline and not as
    // a leak.
    liveAllocationsAtStart = Geo::GetLiveAllocationCount();
}

void GIDataTest::TearDown()
{
    // The log hooks go first, so messages from the shutdown below are not added to the test's log.
    InstallCoreServices(s_GIPreviousCoreServices);
    s_GILoggingTest = nullptr;
    // Has to come before the allocation check, which would otherwise count what the manager still
    // holds.
    ShutdownGIManager();
    ResetLoadingServices();
    Geo::SetErrorHandler(nullptr, nullptr);
    EXPECT_EQ(liveAllocationsAtStart, Geo::GetLiveAllocationCount()) << "the kit's allocations leaked";
    // FTW_DEPTH visits a directory after its contents, since remove fails on one that is not
    // empty. FTW_PHYS does not follow symbolic links, which keeps the deletion inside the folder.
    nftw(folder.c_str(), GIRemoveOne, 16, FTW_DEPTH | FTW_PHYS);
    DestroyFileSystem();
}

// Counts messages, not occurrences: a message that contains the text twice adds one.
int GIDataTest::LogCount(const std::string& text) const
{
    int count = 0;
    for (const std::string& message : logged)
        count += message.find(text) != std::string::npos ? 1 : 0;
    return count;
}

void GIDataTest::OnGILogEntry(const LogEntry& entry, LogType, bool)
{
    // An entry that arrives while no test is running is dropped.
    if (s_GILoggingTest != nullptr)
        s_GILoggingTest->logged.push_back(entry.message);
}

Light* NewGITestLight(int type, const Vector3f& position)
{
    GameObject* go = CreateObjectOfType<GameObject>();
    // Produced through the low-level call, so Reset has to be called by hand before the transform
    // is attached and positioned.
    Object* transform = ProduceObjectFromType(TYPEOF(Transform), TYPEOF(Transform), 0, kMemBaseObject, kCreateObjectDefault);
    transform->Reset();
    go->AddComponentInternal(static_cast<Component*>(transform));
    static_cast<Transform*>(transform)->SetPosition(position);
    Light* light = CreateObjectOfType<Light>();
    light->Reset();
    // Set before the light awakes and its object becomes active, so it is never active with
    // another type.
    light->GetSharedLightData()->m_Type = type;
    go->AddComponentInternal(light);
    light->AwakeAfterLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    go->SetActive(true);
    return light;
}
