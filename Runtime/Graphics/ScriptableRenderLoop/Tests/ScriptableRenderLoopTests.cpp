/*
 * Checks the native side of the render loop with no pipeline asset and no script manager: the null
 * answers, the creation of the shared blit material, and what a context gives back when it is
 * destroyed. The tests open inner scopes to end a context at a chosen point and then look at
 * reference counts, the render buffer pool or the log. The blit material outlives a context, so
 * the test that creates it also takes it away again.
 */
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Graphics/CommandBuffer/Tests/CommandBufferTestSupport.h"
#include "Runtime/Graphics/ScriptableRenderLoop/ScriptableRenderLoop.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Graphics/Texture/RenderBufferManager.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/Core/BaseObject.h"
#include "Runtime/Objects/Core/GameManager.h"
#include "Runtime/Shaders/Material/Material.h"
#include "Runtime/Shaders/ShaderAsset/ScriptMapper.h"
#include "Runtime/Shaders/ShaderAsset/Shader.h"
#include "Runtime/Utilities/Tests/LogMessageCapture.h"

namespace
{
    using RenderPipelineHooks = CommandBufferFixture;

    TEST_F(RenderPipelineHooks, WithoutAPipelineAssetNothingIsActiveAndEveryMaterialIsNull)
    {
        EXPECT_FALSE(IsScriptableRenderPipelineActive());
        // Runs from -1 to 8, which covers the eight valid kinds and the first invalid value on
        // either side.
        for (int kind = -1; kind <= kRenderPipelineMaterialKindCount; ++kind)
            EXPECT_EQ(GetRenderPipelineDefaultMaterial(kind), nullptr) << kind;
    }

    TEST_F(RenderPipelineHooks, MissingBlitShaderIsReportedByEveryContextUntilItExists)
    {
        LogMessageCapture log;
        auto reports = [&log] {
            int count = 0;
            for (const std::string& message : log.messages)
                count += message == "Unable to use Blit. Shader is not yet initialized!";
            return count;
        };
        {
            ScriptableRenderContext first;
            ScriptableRenderContext second;
            EXPECT_EQ(ScriptableRenderContext::GetBlitMaterial(), nullptr);
        }
        // One report per context: the first left the pointer null, so the second searched and
        // failed again.
        EXPECT_EQ(reports(), 2);

        ScriptMapper* mapper = CreateObjectOfType<ScriptMapper>();
        SetManagerInSlot(kScriptMapperSlot, mapper);
        Shader* shader = CreateObjectOfType<Shader>();
        mapper->AddShader(shader, core::string("Hidden/BlitCopyWithDepth"));
        {
            ScriptableRenderContext third;
            ScriptableRenderContext fourth;
        }
        // Still 2, so neither new context complained: the third created the material and the
        // fourth found it there.
        EXPECT_EQ(reports(), 2);
        Material* material = ScriptableRenderContext::GetBlitMaterial();
        ASSERT_NE(material, nullptr);
        EXPECT_EQ(material->GetShader(), shader);
        EXPECT_EQ(material->GetHideFlags(), 61);

        // The shared pointer is dropped before the material is deleted; otherwise later contexts
        // would keep using a deleted object.
        ScriptableRenderContext::ReleaseBlitMaterial();
        DeleteEngineObject(material);
        SetManagerInSlot(kScriptMapperSlot, nullptr);
        DeleteEngineObject(mapper);
        DeleteEngineObject(shader);
    }

    TEST_F(RenderPipelineHooks, TheContextKeepsItsCullingResultsUntilItGoes)
    {
        LogMessageCapture quiet;
        ScriptableRenderContext context;
        EXPECT_EQ(context.GetLastCullResults(), nullptr);
        // Ownership passes to the context with AddCullResults, so the test deletes neither result.
        CullResults* first = VELTO_NEW(CullResults, kMemRenderer);
        CullResults* second = VELTO_NEW(CullResults, kMemRenderer);
        context.AddCullResults(first);
        context.AddCullResults(second);
        EXPECT_EQ(context.GetLastCullResults(), second);
        // Without a script manager the render loop is not called and gives no result.
        EXPECT_EQ(InvokeRenderLoop({}, context), nullptr);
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
            // Given no list, the buffer keeps track of its temporary itself, and its clean-up
            // returns the texture to the pool. The second buffer records its temporary in the
            // context's list, which the destructor empties. Hence two textures are in use below
            // but the list has one entry.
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
