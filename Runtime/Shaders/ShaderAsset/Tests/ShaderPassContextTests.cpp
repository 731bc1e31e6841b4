/*
 * Checks the global pass context, which holds keywords, a property sheet and a stencil flag, from
 * its creation through copying to the unbinding of a deleted texture, and then the time vectors
 * handed to shaders. The context tests share one global object and one table of property names, so
 * their fixture renews the names before each test and destroys the context after it. The time test
 * works on a local object and needs no fixture.
 */
#include <gtest/gtest.h>
#include <cmath>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Texture/TextureServices.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderAsset/ShaderAssetLayer.h"
#include "Runtime/Shaders/ShaderAsset/ShaderPassContext.h"

namespace shader_pass_context_tests
{
    class ShaderPassContextTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            CleanupShaderPropertyNames();
            InitializeShaderPropertyNames();
        }
        // A context left behind would make the null check that opens the copy test fail when it
        // runs after another test.
        void TearDown() override { DestroyGlobalPassContext(); }
    };
}
using namespace shader_pass_context_tests;

TEST_F(ShaderPassContextTest, TheGlobalContextStartsEmptyAndACopyTakesValuesNotReferences)
{
    EXPECT_EQ(nullptr, GetGlobalPassContext());
    CreateGlobalPassContext();
    ShaderPassContext* global = GetGlobalPassContext();
    ASSERT_NE(nullptr, global);
    EXPECT_TRUE(global->keywords.IsEmpty());
    EXPECT_EQ(0, global->properties.GetPropertyCount());
    EXPECT_TRUE(global->setStencilState);

    global->keywords.Enable(kShaderKeywordFogLinear);
    global->properties.SetFloat(ShaderPropertyNameToID("_Fog"), 0, 0.25f);
    global->setStencilState = false;
    global->properties.AddRef();  // another holder of the global sheet
    ShaderPassContext copy;
    copy.CopyFrom(*global);
    EXPECT_EQ(global->keywords, copy.keywords);
    EXPECT_FALSE(copy.setStencilState);
    EXPECT_EQ(global->properties.GetValueHash(), copy.properties.GetValueHash());
    EXPECT_EQ(global->properties.GetLayoutHash(), copy.properties.GetLayoutHash());
    ASSERT_GE(copy.properties.FindFloatProperty(ShaderPropertyNameToID("_Fog")), 0);
    // The count belongs to a sheet and not to its values: the extra AddRef has the global one at
    // 2, while the copy stays at its own 1. The Release below takes the global count back to 1
    // before the fixture destroys the context.
    EXPECT_EQ(1, copy.properties.GetRefCount());
    EXPECT_EQ(2, global->properties.GetRefCount());
    global->properties.Release();
}

TEST_F(ShaderPassContextTest, ADeletedTextureIsUnboundFromTheGlobalProperties)
{
    InstallShaderAssetLayer();
    ASSERT_NE(nullptr, GetTextureServices().clearGlobalTextureReferences);
    GetTextureServices().clearGlobalTextureReferences(7);  // no global context: nothing happens
    CreateGlobalPassContext();
    const int32_t name = ShaderPropertyNameToID("_Grab");
    GetGlobalPassContext()->properties.SetTextureParams(name, 7, 2, 0);
    // The result is a byte offset into the value buffer, where the texture id is stored as an
    // int32. The same offset is read after the clearing, so the entry must stay in place with its
    // id set to 0.
    const int offset = GetGlobalPassContext()->properties.FindTextureProperty(name);
    ASSERT_GE(offset, 0);
    EXPECT_EQ(7, *reinterpret_cast<const int32_t*>(GetGlobalPassContext()->properties.GetValueBytes() + offset));
    GetTextureServices().clearGlobalTextureReferences(7);
    EXPECT_EQ(0, *reinterpret_cast<const int32_t*>(GetGlobalPassContext()->properties.GetValueBytes() + offset));
}

TEST(ShaderTimeValuesTest, TimeAndDeltaGiveTheBuiltinVectors)
{
    BuiltinShaderParamValues builtins;
    builtins.SetDefaults();
    SetBuiltinTimeValues(builtins, 10.0, 0.5f, 0.001f);
    const Vector4f time = builtins.GetVector(kShaderVecTime);
    EXPECT_FLOAT_EQ(0.5f, time.x);
    EXPECT_FLOAT_EQ(10.0f, time.y);
    EXPECT_FLOAT_EQ(20.0f, time.z);
    EXPECT_FLOAT_EQ(30.0f, time.w);
    // This is the time one step earlier, divided by 20: (10 - 0.5) / 20 = 0.475. The full step of
    // 0.5 counts here.
    EXPECT_FLOAT_EQ(0.475f, builtins.GetVector(kShaderVecTime + 1).x);
    EXPECT_FLOAT_EQ(std::sin(10.0f), builtins.GetVector(kShaderVecTime + 2).w);
    // Neither step passes through unchanged: 0.5 comes out as 0.2 and 0.001 as 0.005, each
    // followed by its reciprocal, 1 / 0.2 = 5 and 1 / 0.005 = 200.
    const Vector4f delta = builtins.GetVector(kShaderVecTime + 5);
    EXPECT_FLOAT_EQ(0.2f, delta.x);
    EXPECT_FLOAT_EQ(5.0f, delta.y);
    EXPECT_FLOAT_EQ(0.005f, delta.z);
    EXPECT_FLOAT_EQ(200.0f, delta.w);
    EXPECT_TRUE(builtins.dirty);
}
