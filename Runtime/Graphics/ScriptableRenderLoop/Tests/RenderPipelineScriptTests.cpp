// The render-pipeline hooks over the managed runtime: a pipeline asset script named by the graphics
// settings implements the core module's pipeline-asset interface; the pipeline it creates records
// its render calls, runs a command buffer through the context it is handed and may throw.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ManagedApi/CoreModule/CoreModule.h"
#include "ManagedApi/CoreModule/RenderPipelineApi.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/Tests/GfxDeviceTestSupport.h"
#include "Runtime/Graphics/CommandBuffer/RenderingCommandBuffer.h"
#include "Runtime/Graphics/ScriptableRenderLoop/ScriptableRenderLoop.h"
#include "Runtime/Misc/Settings/GraphicsSettings.h"
#include "Runtime/Mono/Tests/ScriptComponentTestSupport.h"
#include "Runtime/Objects/EngineClassImplementation.h"
#include "Runtime/Objects/Core/GameManager.h"
#include "Runtime/Scripting/ClassTables/CoreScriptingClasses.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderAsset/ShaderPassContext.h"
#include "Runtime/Utilities/LogMessageOnce.h"

namespace render_pipeline_script_tests
{
    using VeltoEngine::MonoBehaviour;

    // An empty managed class, declared as VeltoEngine.Camera when the core image has no class of
    // that name.
    class FixtureCamera : public managed::Object
    {
    };
    // What the asset script creates: remembers its asset and whether it was disposed.
    class FixturePipeline : public managed::Object
    {
    public:
        managed::Object* m_Asset;
        // Set directly by a test; the managed side sees it through get_disposed.
        bool m_Disposed;
    };

    // What one Render call was given, kept so that a test can check it after the native call has
    // returned.
    struct LoopCall
    {
        managed::Object* asset;
        // The array's length, or size_t(-1) when the array itself was null, so that a null array
        // cannot pass for an empty one.
        size_t cameraCount;
        void* context;
    };
    // The managed methods below are free functions with no access to the running test, so the two
    // sides share these variables. SetUp resets them, apart from the asset class.
    std::vector<LoopCall> s_LoopCalls;
    bool s_LoopThrows = false;
    // Not owned through this pointer: the test that sets it creates the buffer and releases its
    // own reference.
    RenderingCommandBuffer* s_LoopBuffer = nullptr;
    int s_GetterCalls = 0;
    int s_PipelinesCreated = 0;
    int s_InstancesDestroyed = 0;
    // Filled in while the script image is declared and left alone by SetUp, since the class serves
    // all the tests here.
    ScriptingClassPtr s_AssetClass = nullptr;

    void Render(FixturePipeline* self, VeltoEngine::ScriptableRenderContext context, managed::Array* cameras)
    {
        // Recorded first, so a call that throws further down is counted too.
        s_LoopCalls.push_back(LoopCall{self->m_Asset, cameras != nullptr ? cameras->Length() : size_t(-1), context.m_Ptr});
        if (s_LoopBuffer != nullptr)
        {
            // What a pipeline does with a buffer: runs it with the context's temporaries and leaves
            // it to the context.
            ScriptableRenderContext& renderContext = *static_cast<ScriptableRenderContext*>(context.m_Ptr);
            ShaderPassContext passContext;
            s_LoopBuffer->ExecuteCommandBuffer(passContext, nullptr, false, &renderContext.GetTemporaries(), 3, nullptr);
            renderContext.AddExecutedCommandBuffer(s_LoopBuffer);
        }
        // Thrown last, when the context already holds the buffer; a test can then check that the
        // destructor lets it go after a failed loop.
        if (s_LoopThrows)
            managed::RaiseByName("System", "InvalidOperationException", "render loop failed");
    }

    bool GetDisposed(FixturePipeline* self) { return self->m_Disposed; }

    // The pipeline remembers the asset that made it, so a recorded render call can be traced back
    // to that asset.
    managed::Object* CreatePipeline(MonoBehaviour* self)
    {
        ++s_PipelinesCreated;
        auto* pipeline = static_cast<FixturePipeline*>(managed::ObjectNew(managed::ClassOf<FixturePipeline>()));
        pipeline->m_Asset = self;
        return pipeline;
    }

    // Counts the call and destroys nothing; the count tells a test whether the manager cleaned up
    // an asset.
    void DestroyCreatedInstances(MonoBehaviour*) { ++s_InstancesDestroyed; }

    // The null result looks the same to the native caller as a missing getter, so the counter is
    // what shows that the managed call took place.
    managed::Object* GetDefaultMaterial(MonoBehaviour*)
    {
        ++s_GetterCalls;
        return nullptr;
    }

    void DeclareCoreAdditions(managed::Image* image)
    {
        // Declared only when absent, which avoids a second class of the same name in the core
        // image.
        if (managed::ClassFromName(image, "VeltoEngine", "Camera") == nullptr)
            managed::DeclareClass<FixtureCamera>(image, "VeltoEngine", "Camera");
    }

    // Declares the two script classes. The pipeline implements the core module's pipeline
    // interface, and the asset implements the asset interface and creates that pipeline.
    void DeclarePipelineScripts(managed::Image* image)
    {
        using namespace managed;
        // The interfaces come from the core image, so that image must have its contents before
        // this function runs.
        Image* core = ImageFromName("VeltoEngine.CoreModule.dll");
        Class* pipelineInterface = ClassFromName(core, "VeltoEngine.Experimental.Rendering", "IRenderPipeline");
        Class* assetInterface = ClassFromName(core, "VeltoEngine.Experimental.Rendering", "IRenderPipelineAsset");
        const uint32_t kOverride = kMethodPublic | kMethodVirtual;

        auto pipeline = DeclareClass<FixturePipeline>(image, "Game", "Pipeline", GetCoreClass("System", "Object"));
        pipeline.Implements(pipelineInterface);
        pipeline.FieldOf("m_Asset", &FixturePipeline::m_Asset, TypeRef{GetCoreClass("System", "Object")});
        pipeline.Field("m_Disposed", &FixturePipeline::m_Disposed);
        pipeline.InstanceMethod<&GetDisposed>("get_disposed", kOverride);
        // The cameras' array type as the interface declares it.
        Class* cameras = ClassFromType(MethodGetParamType(ClassGetMethodFromName(pipelineInterface, "Render", 2), 1));
        // Parameter 1, counted from 0, is the camera array; parameter 0 is the context. The C++
        // signature says only managed::Array, so the element type has to be given here to match
        // the interface's Render.
        pipeline.InstanceMethod<&Render>("Render", kOverride).Param(1, cameras);

        auto asset = DeclareDerivedClass(image, "Game", "PipelineAsset", ClassOf<MonoBehaviour>());
        asset.Implements(assetInterface);
        // The one getter of the eight that this asset has. The engine finds it by name, so it
        // needs no override flags, and the other seven kinds end at a failed method lookup.
        asset.InstanceMethod<&GetDefaultMaterial>("GetDefaultMaterial");
        // The C++ function returns a plain managed object, so the interface's return type is
        // stated explicitly.
        asset.InstanceMethod<&CreatePipeline>("CreatePipeline", kOverride).Returns(pipelineInterface);
        asset.InstanceMethod<&DestroyCreatedInstances>("DestroyCreatedInstances", kOverride);
        s_AssetClass = asset.Get();
    }

    class RenderPipelineScriptEnvironment : public ScriptComponentTestEnvironment
    {
    protected:
        // GraphicsSettings needs its implementation in place before the engine classes are set up,
        // or SetUp could not create the settings object.
        void BeforeEngineClasses() override
        {
            ScriptComponentTestEnvironment::BeforeEngineClasses();
            ProvideEngineClassImplementation(ClassID::GraphicsSettings,
                                             ConcreteClassImplementation<GraphicsSettings>(&GraphicsSettings::InitializeClass, &GraphicsSettings::CleanupClass));
        }
        void AfterEngineClasses() override
        {
            ScriptComponentTestEnvironment::AfterEngineClasses();
            // The runtime runs; both contents are declared at once.
            managed::RegisterImageContents("VeltoEngine.CoreModule.dll", &DeclareCoreAdditions);
            // Comes after the core image, because DeclarePipelineScripts looks up the interfaces
            // there.
            managed::RegisterImageContents("Assembly-CSharp.dll", &DeclarePipelineScripts);
        }
    };

    // Gives each test its own graphics settings with no pipeline chosen; a test that needs a
    // pipeline calls UsePipelineAsset.
    class RenderPipelineScripts : public ScriptComponentTest
    {
    protected:
        void SetUp() override
        {
            ScriptComponentTest::SetUp();
            settings = CreateObjectOfType<GraphicsSettings>();
            settings->Reset();
            // The native code finds the settings through the manager slot, so a pipeline set on
            // this object is the one it resolves.
            SetManagerInSlot(kGraphicsSettingsSlot, settings);
            s_LoopCalls.clear();
            s_LoopThrows = false;
            s_LoopBuffer = nullptr;
            s_GetterCalls = 0;
            s_PipelinesCreated = 0;
            s_InstancesDestroyed = 0;
            // May exist already from an earlier test, and TearDown leaves it in place.
            if (!LoggedOnceMessagesExist())
                CreateLoggedOnceMessages();
        }
        void TearDown() override
        {
            // The current pipeline lives in the managed manager and survives a native render call.
            // Without this clean-up the next test would start with this test's pipeline; it runs
            // first, while the asset still exists.
            VeltoEngine::RenderPipelineManager_CleanupRenderPipeline();
            // The slot is emptied before the object is deleted, so that no lookup can return a
            // deleted object.
            SetManagerInSlot(kGraphicsSettingsSlot, nullptr);
            DeleteEngineObject(settings);
            ScriptComponentTest::TearDown();
        }
        // Adds the asset script to a new game object and names it in the settings by its instance
        // ID. The return value is the managed instance, not the native component, because that is
        // what a pipeline stores as its asset.
        MonoBehaviour* UsePipelineAsset()
        {
            ::MonoBehaviour* asset = AddScript(NewGameObject("Pipeline"), s_AssetClass);
            settings->SetRenderPipeline(asset->GetInstanceID());
            return reinterpret_cast<MonoBehaviour*>(asset->GetInstance());
        }

        GraphicsSettings* settings = nullptr;
    };

    // Follows the counter through three requests: kind 0 reaches the managed getter, kind 8 fails
    // the range check, and kind 7 passes it but finds no method. The results are null in all three
    // cases, so the count of 1 is what tells them apart.
    TEST_F(RenderPipelineScripts, DefaultMaterialsAskTheAssetOnlyForTheEightKinds)
    {
        // The settings object exists by now, but its pipeline ID is still 0.
        EXPECT_FALSE(IsScriptableRenderPipelineActive());
        UsePipelineAsset();
        EXPECT_TRUE(IsScriptableRenderPipelineActive());
        EXPECT_EQ(GetRenderPipelineDefaultMaterial(0), nullptr);
        EXPECT_EQ(s_GetterCalls, 1);
        // Kind 8 is no kind: no managed call at all; kind 7's getter does not exist.
        EXPECT_EQ(GetRenderPipelineDefaultMaterial(8), nullptr);
        EXPECT_EQ(GetRenderPipelineDefaultMaterial(7), nullptr);
        EXPECT_EQ(s_GetterCalls, 1);
    }

    TEST_F(RenderPipelineScripts, AnEmptyCameraListStillRunsTheRenderLoop)
    {
        MonoBehaviour* asset = UsePipelineAsset();
        ScriptLogCapture quiet;  // the blit shader does not exist here
        RenderWithScriptableRenderPipeline({}, nullptr, nullptr);
        ASSERT_EQ(s_LoopCalls.size(), 1u);
        EXPECT_EQ(s_LoopCalls[0].asset, asset);
        // Zero rather than size_t(-1): the loop received an empty array, not a null one.
        EXPECT_EQ(s_LoopCalls[0].cameraCount, 0u);
        EXPECT_NE(s_LoopCalls[0].context, nullptr);
    }

    // Follows the buffer's reference count: 1 after Create, 2 once the loop has handed it to the
    // context, and 1 again when the context is gone, although the loop threw.
    TEST_F(RenderPipelineScripts, TheContextReleasesWhatTheLoopRanAlsoWhenTheLoopThrows)
    {
        TestGfxDevice device(11);
        // The device is a local variable, so the global pointer has to be cleared again before the
        // test returns.
        SetGfxDeviceForTests(&device);
        UsePipelineAsset();
        RenderingCommandBuffer* buffer = RenderingCommandBuffer::Create(kMemRenderer);
        buffer->AddSetGlobalFloat(ShaderPropertyNameToID("_Loop"), 1.0f);
        s_LoopBuffer = buffer;
        s_LoopThrows = true;
        ScriptLogCapture log;
        RenderWithScriptableRenderPipeline({}, nullptr, nullptr);
        ASSERT_EQ(s_LoopCalls.size(), 1u);
        EXPECT_FALSE(log.messages.empty());  // the exception, logged by the invocation
        // The context held a reference while it lived and cleaned the buffer up when it went.
        EXPECT_EQ(buffer->GetRefCount(), 1);
        EXPECT_FALSE(buffer->IsSetUpForExecution());
        buffer->Release();
        SetGfxDeviceForTests(nullptr);
    }

    // The engine finds its hooks on the core module's real classes.
    TEST_F(RenderPipelineScripts, TheEngineFindsThePipelineHooksAndRenderingFeatureEntries)
    {
        const CoreScriptingClasses* classes = GetCoreScriptingClasses();
        ASSERT_NE(classes, nullptr);
        // Each method is paired with its name, so that a failed check says which lookup came back
        // null.
        const std::pair<const char*, ScriptingMethodPtr> methods[] = {
            {"CleanupRenderPipeline", classes->renderPipelineManager_CleanupRenderPipeline},
            {"DoRenderLoop_Internal", classes->renderPipelineManager_DoRenderLoop_Internal},
            {"FallbackMixedLightingModeByRef", classes->supportedRenderingFeatures_FallbackMixedLightingModeByRef},
            {"IsLightmapBakeTypeSupportedByRef", classes->supportedRenderingFeatures_IsLightmapBakeTypeSupportedByRef},
            {"IsLightmapsModeSupportedByRef", classes->supportedRenderingFeatures_IsLightmapsModeSupportedByRef},
            {"IsMixedLightingModeSupportedByRef", classes->supportedRenderingFeatures_IsMixedLightingModeSupportedByRef}};
        for (const auto& [name, method] : methods)
            EXPECT_NE(method, nullptr) << name;
        EXPECT_NE(classes->spriteBone, nullptr);
        EXPECT_NE(classes->failedToLoadScriptObject, nullptr);

        // The engine's by-address entry writes the answer into its variable.
        int32_t fallback = -1;
        // The method takes the address of an int32_t, and AddStruct takes the address of the
        // argument's value; hence a pointer variable and a pointer to it. InvokeRenderLoop passes
        // its context the same way.
        void* address = &fallback;
        ScriptingInvocation invocation(classes->supportedRenderingFeatures_FallbackMixedLightingModeByRef);
        invocation.arguments.AddStruct(&address);
        ScriptingObjectPtr exception = nullptr;
        invocation.Invoke(&exception);
        EXPECT_EQ(exception, nullptr);
        // The variable started at -1, so a 2 proves that the managed method wrote through the
        // address.
        EXPECT_EQ(fallback, 2);
    }

    // Without an asset the render loop cleans up the current one and renders nothing.
    TEST_F(RenderPipelineScripts, ALoopWithoutAnAssetCleansUpAndRendersNothing)
    {
        // A first loop with an asset is needed so that there is a current pipeline to clean up.
        UsePipelineAsset();
        ScriptLogCapture quiet;  // the blit shader does not exist here
        RenderWithScriptableRenderPipeline({}, nullptr, nullptr);
        ASSERT_EQ(s_LoopCalls.size(), 1u);
        EXPECT_NE(VeltoEngine::RenderPipelineManager_get_currentPipeline(), nullptr);

        // ID 0 makes the asset lookup fail. The managed loop then runs with a null asset, so the
        // recorded calls stay at 1 while the clean-up count rises to 1.
        settings->SetRenderPipeline(0);
        RenderWithScriptableRenderPipeline({}, nullptr, nullptr);
        EXPECT_EQ(s_LoopCalls.size(), 1u);
        EXPECT_EQ(s_InstancesDestroyed, 1);
        EXPECT_EQ(VeltoEngine::RenderPipelineManager_get_currentPipeline(), nullptr);
        EXPECT_EQ(VeltoEngine::RenderPipelineManager_get_currentPipelineAsset(), nullptr);
        // Nothing current: a second clean-up asks no asset.
        VeltoEngine::RenderPipelineManager_CleanupRenderPipeline();
        EXPECT_EQ(s_InstancesDestroyed, 1);
    }

    // A pipeline lives across loops until it reports itself disposed; the next loop makes a new one
    // from the same asset and renders with it.
    TEST_F(RenderPipelineScripts, ADisposedPipelineIsReplacedFromItsAssetAtTheNextLoop)
    {
        MonoBehaviour* asset = UsePipelineAsset();
        ScriptLogCapture quiet;
        RenderWithScriptableRenderPipeline({}, nullptr, nullptr);
        RenderWithScriptableRenderPipeline({}, nullptr, nullptr);
        // Two loops, one creation: the second loop reused the pipeline of the first.
        EXPECT_EQ(s_PipelinesCreated, 1);
        auto* first = static_cast<FixturePipeline*>(VeltoEngine::RenderPipelineManager_get_currentPipeline());
        ASSERT_NE(first, nullptr);

        // Writes the field on the live managed object; the next loop learns of it by asking
        // get_disposed.
        first->m_Disposed = true;
        RenderWithScriptableRenderPipeline({}, nullptr, nullptr);
        EXPECT_EQ(s_PipelinesCreated, 2);
        EXPECT_EQ(s_InstancesDestroyed, 0);  // the same asset: nothing cleaned up
        managed::Object* second = VeltoEngine::RenderPipelineManager_get_currentPipeline();
        EXPECT_NE(second, first);
        EXPECT_EQ(VeltoEngine::RenderPipelineManager_get_currentPipelineAsset(), asset);
        // Two loops with the first pipeline and one with its replacement: the loop that finds the
        // disposed pipeline renders too and is not skipped.
        EXPECT_EQ(s_LoopCalls.size(), 3u);
    }
}
using namespace render_pipeline_script_tests;
VELTO_TEST_ENVIRONMENT(RenderPipelineScriptEnvironment);
