#include <gtest/gtest.h>

#include <string>

#include "Runtime/Graphics/CommandBuffer/Tests/CommandBufferTestSupport.h"
#include "Runtime/Graphics/ScriptableRenderLoop/ScriptableRenderLoop.h"
#include "Runtime/Graphics/Texture/RenderBufferManager.h"
#include "Runtime/Utilities/Tests/LogMessageCapture.h"

namespace
{
    using RenderPipelineHooks = CommandBufferFixture;

    TEST_F(RenderPipelineHooks, WithoutAPipelineAssetNothingIsActiveAndEveryMaterialIsNull)
    {
        EXPECT_FALSE(IsScriptableRenderPipelineActive());
        for (int kind = -1; kind <= kRenderPipelineMaterialKindCount; ++kind)
            EXPECT_EQ(GetRenderPipelineDefaultMaterial(kind), nullptr) << kind;
    }

    TEST_F(RenderPipelineHooks, MissingBlitShaderIsReportedByEveryContext)
    {
        LogMessageCapture log;
        {
            ScriptableRenderContext first;
            ScriptableRenderContext second;
            EXPECT_EQ(ScriptableRenderContext::GetBlitMaterial(), nullptr);
        }
        int count = 0;
        for (const std::string& message : log.messages)
            count += message == "Unable to use Blit. Shader is not yet initialized!";
        EXPECT_EQ(count, 2);
    }

    TEST_F(RenderPipelineHooks, ContextReleasesExecutedBuffersAndTemporaries)
    {
        RenderBufferManager& pool = *GetRenderBufferManager();
        RenderingCommandBuffer* own = NewBuffer();
        own->AddGetTempRT(701, 32, 32, 0, 0, 0, 1, 1, false, 0, false);
        RenderingCommandBuffer* shared = NewBuffer();
        shared->AddGetTempRT(702, 16, 16, 0, 0, 0, 1, 1, false, 0, false);
        {
            LogMessageCapture quiet;
            ScriptableRenderContext context;
            own->ExecuteCommandBuffer(passContext, nullptr, false, nullptr, 3, nullptr);
            context.AddExecutedCommandBuffer(own);
            shared->ExecuteCommandBuffer(passContext, nullptr, false, &context.GetTemporaries(), 3, nullptr);
            context.AddExecutedCommandBuffer(shared);
            EXPECT_EQ(own->GetRefCount(), 2);
            EXPECT_EQ(pool.CountInUse(), 2u);
            EXPECT_EQ(context.GetTemporaries().size(), 1u);
        }
        EXPECT_EQ(pool.CountInUse(), 0u);
        EXPECT_EQ(own->GetRefCount(), 1);
        EXPECT_EQ(shared->GetRefCount(), 1);
        EXPECT_FALSE(own->IsSetUpForExecution());
        EXPECT_FALSE(shared->IsSetUpForExecution());
    }
}
