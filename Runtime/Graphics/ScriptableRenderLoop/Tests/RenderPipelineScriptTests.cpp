// The render-pipeline hooks over the managed runtime: a pipeline asset script named by the graphics
// settings, and a render-pipeline manager class in the core module whose render loop records its
// calls, runs a command buffer through the context it is handed and may throw.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ManagedApi/CoreModule/CoreModule.h"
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
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderAsset/ShaderPassContext.h"
#include "Runtime/Utilities/LogMessageOnce.h"

namespace render_pipeline_script_tests
{
    using VeltoEngine::MonoBehaviour;

    class PipelineManager : public managed::Object
    {
    };
    class FixtureCamera : public managed::Object
    {
    };

    struct LoopCall
    {
        managed::Object* asset;
        size_t cameraCount;
        void* context;
    };
    std::vector<LoopCall> s_LoopCalls;
    bool s_LoopThrows = false;
    RenderingCommandBuffer* s_LoopBuffer = nullptr;
    int s_GetterCalls = 0;
    ScriptingClassPtr s_AssetClass = nullptr;

    void DoRenderLoop(managed::Object* asset, managed::Array* cameras, void* context)
    {
        s_LoopCalls.push_back(LoopCall{asset, cameras != nullptr ? cameras->Length() : size_t(-1), context});
        if (s_LoopBuffer != nullptr)
        {
            // What a pipeline does with a buffer: runs it with the context's temporaries and leaves
            // it to the context.
            ScriptableRenderContext& renderContext = *static_cast<ScriptableRenderContext*>(context);
            ShaderPassContext passContext;
            s_LoopBuffer->ExecuteCommandBuffer(passContext, nullptr, false, &renderContext.GetTemporaries(), 3, nullptr);
            renderContext.AddExecutedCommandBuffer(s_LoopBuffer);
        }
        if (s_LoopThrows)
            managed::RaiseByName("System", "InvalidOperationException", "render loop failed");
    }

    managed::Object* GetDefaultMaterial(MonoBehaviour*)
    {
        ++s_GetterCalls;
        return nullptr;
    }

    void DeclareCoreAdditions(managed::Image* image)
    {
        auto manager = managed::DeclareClass<PipelineManager>(image, "VeltoEngine.Experimental.Rendering", "RenderPipelineManager");
        managed::Class* cameraClass = managed::ClassFromName(image, "VeltoEngine", "Camera");
        if (cameraClass == nullptr)
            cameraClass = managed::DeclareClass<FixtureCamera>(image, "VeltoEngine", "Camera").Get();
        manager.Method<&DoRenderLoop>("DoRenderLoop_Internal").Param(1, managed::ArrayOf(cameraClass));
    }

    void DeclarePipelineScripts(managed::Image* image)
    {
        auto asset = managed::DeclareDerivedClass(image, "Game", "PipelineAsset", managed::ClassOf<MonoBehaviour>());
        asset.InstanceMethod<&GetDefaultMaterial>("GetDefaultMaterial");
        s_AssetClass = asset.Get();
    }

    class RenderPipelineScriptEnvironment : public ScriptComponentTestEnvironment
    {
    protected:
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
            managed::RegisterImageContents("Assembly-CSharp.dll", &DeclarePipelineScripts);
        }
    };

    class RenderPipelineScripts : public ScriptComponentTest
    {
    protected:
        void SetUp() override
        {
            ScriptComponentTest::SetUp();
            settings = CreateObjectOfType<GraphicsSettings>();
            settings->Reset();
            SetManagerInSlot(kGraphicsSettingsSlot, settings);
            s_LoopCalls.clear();
            s_LoopThrows = false;
            s_LoopBuffer = nullptr;
            s_GetterCalls = 0;
            if (!LoggedOnceMessagesExist())
                CreateLoggedOnceMessages();
        }
        void TearDown() override
        {
            SetManagerInSlot(kGraphicsSettingsSlot, nullptr);
            DeleteEngineObject(settings);
            ScriptComponentTest::TearDown();
        }
        MonoBehaviour* UsePipelineAsset()
        {
            ::MonoBehaviour* asset = AddScript(NewGameObject("Pipeline"), s_AssetClass);
            settings->SetRenderPipeline(asset->GetInstanceID());
            return reinterpret_cast<MonoBehaviour*>(asset->GetInstance());
        }

        GraphicsSettings* settings = nullptr;
    };

    TEST_F(RenderPipelineScripts, DefaultMaterialsAskTheAssetOnlyForTheEightKinds)
    {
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
        EXPECT_EQ(s_LoopCalls[0].cameraCount, 0u);
        EXPECT_NE(s_LoopCalls[0].context, nullptr);
    }

    TEST_F(RenderPipelineScripts, TheContextReleasesWhatTheLoopRanAlsoWhenTheLoopThrows)
    {
        TestGfxDevice device(11);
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
}
using namespace render_pipeline_script_tests;
VELTO_TEST_ENVIRONMENT(RenderPipelineScriptEnvironment);
