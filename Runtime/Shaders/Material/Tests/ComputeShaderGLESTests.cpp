// Compute shaders on the headless ES 3.1 context: the variant of the device's level, a kernel that
// fills a buffer read back, and the dispatch checks.
#include <gtest/gtest.h>
#include <vector>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Objects/Core/BaseObject.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material/ComputeShader.h"
#include "Runtime/Shaders/Material/Tests/MaterialTestSupport.h"
#include "Testing/ContentBuilder/MaterialAssetWriter.h"

using namespace material_tests;

class ComputeShaderGLESTest : public MaterialDeviceTest
{
protected:
    int RenderingAPI() const override { return 4; }
    void SetUp() override
    {
        MaterialDeviceTest::SetUp();
        if (device == nullptr)
            return;
        if ((GetGraphicsCaps().shaderCaps & kShaderCapsCompute) == 0)
            GTEST_SKIP() << "no ES 3.1 compute on this context";
        shader = CreateObjectOfType<ComputeShader>();
        shader->SetName("Fill");
        contentbuilder::FillComputeShader(*shader, contentbuilder::MakeBufferFillComputeVariants());
        shader->AwakeAfterLoad(kDidLoadFromDisk);
    }
    void TearDown() override
    {
        if (shader != nullptr)
            DeleteEngineObject(shader);
        MaterialDeviceTest::TearDown();
    }
    ComputeShader* shader = nullptr;
};

TEST_F(ComputeShaderGLESTest, VariantsOfLowerLevelsServeHigherDevicesOfTheirRange)
{
    GraphicsCaps& caps = GetGraphicsCaps();
    const int level = caps.glesFeatureLevel;
    EXPECT_EQ(3, shader->GetVariant(24, 0).targetLevel);
    caps.glesFeatureLevel = 4;
    EXPECT_EQ(3, shader->GetVariant(24, 0).targetLevel);
    caps.glesFeatureLevel = 2;
    EXPECT_EQ(1, shader->GetVariant(24, 0).targetLevel);
    EXPECT_EQ(2u, shader->GetVariants().size());
    caps.glesFeatureLevel = level;
}

TEST_F(ComputeShaderGLESTest, AKernelFillsTheBufferThatIsReadBack)
{
    ComputeBuffer buffer(8, 4, 0);
    ASSERT_TRUE(buffer.GetBufferID().IsValid());
    const int kernel = shader->FindKernel(ShaderPropertyNameToID("CSMain"));
    ASSERT_EQ(0, kernel);
    ASSERT_TRUE(shader->SetBufferParam(kernel, ShaderPropertyNameToID("_Result"), buffer.GetBufferID(), false));
    ASSERT_TRUE(shader->DispatchComputeShader(kernel, 2, 1, 1, nullptr));
    std::vector<uint32_t> values(8, 0xFFFFFFFFu);
    device->GetComputeBufferData(buffer.GetGfxBuffer(), values.data(), 32, 0);
    EXPECT_EQ((std::vector<uint32_t>{1, 4, 7, 10, 13, 16, 19, 22}), values);
}

TEST_F(ComputeShaderGLESTest, DispatchChecksGroupsKernelsAndUnboundOutputs)
{
    MaterialLogCapture log;
    const int kernel = shader->FindKernel(ShaderPropertyNameToID("CSMain"));
    EXPECT_FALSE(shader->DispatchComputeShader(kernel, 1, 1, 1, nullptr));
    EXPECT_FALSE(shader->DispatchComputeShader(kernel, 1, 1, 1, nullptr));
    EXPECT_EQ(1, log.Count("Property (_Result) at kernel index (0) is not set"));

    // A counter buffer may stay unbound.
    const int counting = shader->FindKernel(ShaderPropertyNameToID("CSCounter"));
    ASSERT_EQ(1, counting);
    EXPECT_TRUE(shader->DispatchComputeShader(counting, 1, 1, 1, nullptr));
    EXPECT_FALSE(shader->DispatchComputeShader(counting, 0, 1, 1, nullptr));
    EXPECT_EQ(1, log.Count("Thread group size must be above zero"));

    EXPECT_EQ(-1, shader->FindKernel(ShaderPropertyNameToID("Nope")));
    EXPECT_EQ(1, log.Count("Kernel 'Nope' not found"));
}

class ComputeShaderES30Test : public MaterialDeviceTest
{
};

TEST_F(ComputeShaderES30Test, WithoutComputeTheDispatchIsRefused)
{
    if ((GetGraphicsCaps().shaderCaps & kShaderCapsCompute) != 0)
        GTEST_SKIP() << "this context has compute";
    MaterialLogCapture log;
    ComputeShader* shader = CreateObjectOfType<ComputeShader>();
    contentbuilder::FillComputeShader(*shader, contentbuilder::MakeBufferFillComputeVariants());
    shader->AwakeAfterLoad(kDidLoadFromDisk);
    ComputeBuffer buffer(8, 4, 0);
    EXPECT_FALSE(buffer.GetBufferID().IsValid());
    EXPECT_FALSE(shader->DispatchComputeShader(0, 1, 1, 1, nullptr));
    EXPECT_EQ(1, log.Count("Platform does not support compute shaders"));
    DeleteEngineObject(shader);
}
