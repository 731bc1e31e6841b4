// Compute shaders on the headless ES 3.1 context: the variant of the device's level, a kernel that
// fills a buffer read back, and the dispatch checks.
#include <gtest/gtest.h>
#include <vector>

#include "Runtime/GfxDevice/GLES/ApiGLES.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GLES/GlslGpuProgramGLES.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Objects/Core/BaseObject.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material/ComputeShader.h"
#include "Runtime/Shaders/Material/Tests/MaterialTestSupport.h"
#include "Testing/ContentBuilder/MaterialAssetWriter.h"
#include "Testing/ContentBuilder/PostDepthShaderWriter.h"

using namespace material_tests;

// Runs compute kernels on a headless context and compares the words read back from their buffers
// with values worked out by hand. The fixture loads a small shader whose kernels several tests
// share, while others build their own shader and texture. A test finds the kernel by name, binds
// its outputs and textures, dispatches, and only then reads the buffer. Binding goes through the
// buffer's ID and reading through its device buffer. A second fixture with the base class's device
// covers the refusal where compute is absent.
class ComputeShaderGLESTest : public MaterialDeviceTest
{
protected:
    // Chooses the context this fixture needs; ComputeShaderES30Test leaves the choice to the base
    // class.
    int RenderingAPI() const override { return 4; }
    void SetUp() override
    {
        MaterialDeviceTest::SetUp();
        // A skip in the base SetUp returns only from that function, so the null device has to be
        // caught here before the shader is created.
        if (device == nullptr)
            return;
        if ((GetGraphicsCaps().shaderCaps & kShaderCapsCompute) == 0)
            GTEST_SKIP() << "no ES 3.1 compute on this context";
        shader = CreateObjectOfType<ComputeShader>();
        shader->SetName("Fill");
        // The variants must be in place before AwakeAfterLoad, which treats the object as just
        // read from disk.
        contentbuilder::FillComputeShader(*shader, contentbuilder::MakeBufferFillComputeVariants());
        shader->AwakeAfterLoad(kDidLoadFromDisk);
    }
    void TearDown() override
    {
        // Null when SetUp skipped, since TearDown runs even then. The shader is deleted before the
        // base class takes the device down.
        if (shader != nullptr)
            DeleteEngineObject(shader);
        MaterialDeviceTest::TearDown();
    }
    ComputeShader* shader = nullptr;
};

TEST_F(ComputeShaderGLESTest, VariantsOfLowerLevelsServeHigherDevicesOfTheirRange)
{
    // The caps are a global reference that the test changes and puts back at the end. It uses only
    // EXPECT checks, so no failure can return before that.
    GraphicsCaps& caps = GetGraphicsCaps();
    const int level = caps.glesFeatureLevel;
    EXPECT_EQ(3, shader->GetVariant(24, 0).targetLevel);
    caps.glesFeatureLevel = 4;
    EXPECT_EQ(3, shader->GetVariant(24, 0).targetLevel);
    // The two variants have levels 1 and 3, and the highest one not above the device's level wins:
    // level 4 gets 3, while level 2 must fall back to 1.
    caps.glesFeatureLevel = 2;
    EXPECT_EQ(1, shader->GetVariant(24, 0).targetLevel);
    EXPECT_EQ(2u, shader->GetVariants().size());
    caps.glesFeatureLevel = level;
}

TEST_F(ComputeShaderGLESTest, AKernelFillsTheBufferThatIsReadBack)
{
    // Eight elements of 4 bytes, which is the 32 bytes read back below.
    ComputeBuffer buffer(8, 4, 0);
    ASSERT_TRUE(buffer.GetBufferID().IsValid());
    const int kernel = shader->FindKernel(ShaderPropertyNameToID("CSMain"));
    ASSERT_EQ(0, kernel);
    ASSERT_TRUE(shader->SetBufferParam(kernel, ShaderPropertyNameToID("_Result"), buffer.GetBufferID(), false));
    ASSERT_TRUE(shader->DispatchComputeShader(kernel, 2, 1, 1, nullptr));
    // Filled with a value the kernel does not produce, so an element that was not read back shows
    // up.
    std::vector<uint32_t> values(8, 0xFFFFFFFFu);
    device->GetComputeBufferData(buffer.GetGfxBuffer(), values.data(), 32, 0);
    // Element i is 3 x i + 1, from 1 for the first to 3 x 7 + 1 = 22 for the last.
    EXPECT_EQ((std::vector<uint32_t>{1, 4, 7, 10, 13, 16, 19, 22}), values);
}

TEST_F(ComputeShaderGLESTest, DispatchChecksGroupsKernelsAndUnboundOutputs)
{
    MaterialLogCapture log;
    const int kernel = shader->FindKernel(ShaderPropertyNameToID("CSMain"));
    // No buffer is bound yet. Both dispatches are refused, but the message may appear only once
    // for the property, so a dispatch repeated each frame does not flood the log.
    EXPECT_FALSE(shader->DispatchComputeShader(kernel, 1, 1, 1, nullptr));
    EXPECT_FALSE(shader->DispatchComputeShader(kernel, 1, 1, 1, nullptr));
    EXPECT_EQ(1, log.Count("Property (_Result) at kernel index (0) is not set"));

    // A counter buffer may stay unbound.
    const int counting = shader->FindKernel(ShaderPropertyNameToID("CSCounter"));
    ASSERT_EQ(1, counting);
    EXPECT_TRUE(shader->DispatchComputeShader(counting, 1, 1, 1, nullptr));
    // Uses the kernel that has just run without a bound buffer, so the zero group count is the
    // only possible cause of this refusal.
    EXPECT_FALSE(shader->DispatchComputeShader(counting, 0, 1, 1, nullptr));
    EXPECT_EQ(1, log.Count("Thread group size must be above zero"));

    EXPECT_EQ(-1, shader->FindKernel(ShaderPropertyNameToID("Nope")));
    EXPECT_EQ(1, log.Count("Kernel 'Nope' not found"));
}

TEST_F(ComputeShaderGLESTest, AKernelReadsABoundTextureAndALooseValue)
{
    // Element i = red of texel i (in 0..255) times _Scale plus _Bias.x.
    contentbuilder::ComputeVariantDescription variant;
    contentbuilder::ComputeKernelDescription kernel;
    kernel.name = "CSRead";
    // One group of four invocations covers the four buffer elements. The conversion to uint cuts
    // off the fraction, so 0.5 is added first to round to the nearest integer.
    kernel.source = "#version 310 es\nlayout(local_size_x = 4) in;\n"
                    "layout(binding = 3) uniform highp sampler2D _Source;\nuniform highp float _Scale;\nuniform highp vec4 _Bias;\n"
                    "layout(std430, binding = 0) buffer _Result { uint data[]; } result;\n"
                    "void main() { highp float red = texelFetch(_Source, ivec2(int(gl_GlobalInvocationID.x), 0), 0).r * 255.0;\n"
                    "  result.data[gl_GlobalInvocationID.x] = uint(red * _Scale + _Bias.x + 0.5); }\n";
    // The slots listed here must equal the binding numbers in the source above, 0 for the buffer
    // and 3 for the texture.
    kernel.outBuffers = {{"_Result", 0}};
    kernel.textures = {{"_Source", 3}};
    variant.kernels = {kernel};
    ComputeShader* reading = CreateObjectOfType<ComputeShader>();
    reading->SetName("Read");
    contentbuilder::FillComputeShader(*reading, {variant});
    reading->AwakeAfterLoad(kDidLoadFromDisk);
    Texture2D* source = CreateObjectOfType<Texture2D>();
    ASSERT_TRUE(source->InitTexture(4, 1, kTexFormatRGBA32, 0, 1, 1, 0, 2));
    // Writes the red bytes 10, 20, 30 and 40; the kernel multiplies by 255 to get them back.
    for (int x = 0; x < 4; ++x)
        source->SetPixel(0, x, 0, ColorRGBAf(float(10 * (x + 1)) / 255.0f, 0, 0, 1));
    source->GetSettingsForWrite().m_FilterMode = 0;
    source->Apply(false, false);

    ComputeBuffer buffer(4, 4, 0);
    const int index = reading->FindKernel(ShaderPropertyNameToID("CSRead"));
    ASSERT_EQ(0, index);
    ASSERT_TRUE(reading->SetBufferParam(index, ShaderPropertyNameToID("_Result"), buffer.GetBufferID(), false));
    const float scale = 2.0f;
    const float bias[4] = {3.0f, 0, 0, 0};
    (void)reading->SetValueParam(ShaderPropertyNameToID("_Scale"), 4, &scale, false);
    (void)reading->SetValueParam(ShaderPropertyNameToID("_Bias"), 16, bias, false);

    // Until the texture is set the dispatch is refused, and said so once.
    {
        // The capture lives only in this block and so counts just the refusals. The output buffer
        // is already bound, which leaves the texture as the reason.
        MaterialLogCapture log;
        EXPECT_FALSE(reading->DispatchComputeShader(index, 1, 1, 1, nullptr));
        EXPECT_FALSE(reading->DispatchComputeShader(index, 1, 1, 1, nullptr));
        EXPECT_EQ(1, log.Count("Property (_Source) at kernel index (0) is not set"));
    }
    ASSERT_TRUE(reading->SetTextureParam(index, ShaderPropertyNameToID("_Source"), source->GetTextureID(), 2, false));
    ASSERT_TRUE(reading->DispatchComputeShader(index, 1, 1, 1, nullptr));
    std::vector<uint32_t> values(4, 0);
    device->GetComputeBufferData(buffer.GetGfxBuffer(), values.data(), 16, 0);
    // The red bytes times 2 plus 3: 10 gives 23, 20 gives 43, 30 gives 63 and 40 gives 83.
    EXPECT_EQ((std::vector<uint32_t>{23, 43, 63, 83}), values);
    // Both objects were created inside the test and are unknown to the fixture, so they are
    // deleted here.
    DeleteEngineObject(source);
    DeleteEngineObject(reading);
}

TEST_F(ComputeShaderGLESTest, TheEyeHistogramCountsAUniformFrameIntoOneBin)
{
    ComputeShader* histogram = CreateObjectOfType<ComputeShader>();
    contentbuilder::FillComputeShader(*histogram, contentbuilder::MakeEyeHistogramComputeVariants());
    histogram->AwakeAfterLoad(kDidLoadFromDisk);
    // A 20 x 18 frame: two groups across and down, the second ones partly outside.
    Texture2D* grey = CreateObjectOfType<Texture2D>();
    ASSERT_TRUE(grey->InitTexture(20, 18, kTexFormatRGBA32, 0, 1, 1, 0, 2));
    for (int y = 0; y < 18; ++y)
        for (int x = 0; x < 20; ++x)
            grey->SetPixel(0, x, y, ColorRGBAf(0.5f, 0.5f, 0.5f, 1));
    grey->Apply(false, false);
    ComputeBuffer bins(64, 4, 0);
    // The comparison covers all 64 bins, so they must start from a known zero; 64 x 4 bytes make
    // the 256 that are uploaded and read.
    const std::vector<uint32_t> zeros(64, 0);
    device->SetComputeBufferData(bins.GetGfxBuffer(), zeros.data(), 256, 0);
    const int kernel = histogram->FindKernel(ShaderPropertyNameToID(contentbuilder::kEyeHistogramKernel));
    ASSERT_EQ(0, kernel);
    ASSERT_TRUE(histogram->SetBufferParam(kernel, ShaderPropertyNameToID(contentbuilder::kEyeHistogramBuffer), bins.GetBufferID(), false));
    ASSERT_TRUE(histogram->SetTextureParam(kernel, ShaderPropertyNameToID(contentbuilder::kEyeHistogramSource), grey->GetTextureID(), 2, false));
    // log2 range -8 .. 4: grey 0.5 (log2 -1) lies at 7/12 of it, bin floor(7 / 12 * 63) = 36.
    const float scaleOffsetRes[4] = {1.0f / 12.0f, 8.0f / 12.0f, 20.0f, 18.0f};
    (void)histogram->SetValueParam(ShaderPropertyNameToID(contentbuilder::kEyeHistogramScaleOffsetRes), 16, scaleOffsetRes, false);
    ASSERT_TRUE(histogram->DispatchComputeShader(kernel, 2, 2, 1, nullptr));
    std::vector<uint32_t> counts(64, 0xFFFFFFFFu);
    device->GetComputeBufferData(bins.GetGfxBuffer(), counts.data(), 256, 0);
    std::vector<uint32_t> expected(64, 0);
    // The total is exactly 360, so invocations outside the frame must add nothing. The grey is
    // stored as a byte, not as exactly 0.5: 128 / 255 lands at about 36.78 and 127 / 255 at about
    // 36.72, both still in bin 36.
    expected[36] = 20 * 18;
    EXPECT_EQ(expected, counts);
    DeleteEngineObject(grey);
    DeleteEngineObject(histogram);
}

// Every pass and keyword variant of the depth, temporal and debug effects' shaders compiles and links
// on the ES 3.1 context (the eye adaptation reads its histogram buffer in the fragment stage).
TEST_F(ComputeShaderGLESTest, TheDepthEffectShadersCompileEveryVariant)
{
    ApiGLES& api = static_cast<GfxDeviceGLES*>(device)->GetApi();
    int linked = 0;
    for (const contentbuilder::ShaderAssetDescription& shader : contentbuilder::MakePostDepthShaderDescriptions())
        for (const contentbuilder::ShaderSubShaderDescription& subShader : shader.subShaders)
            for (size_t pass = 0; pass < subShader.passes.size(); ++pass)
                for (const contentbuilder::ShaderVariantDescription& variant : subShader.passes[pass].variants)
                {
                    // Split and linked as the device does for a program of the blob.
                    std::string stages[kGLSLStageCount];
                    // The stage strings are declared inside the loop, so no source text is carried
                    // from one variant into the next.
                    SplitGLSLStages(variant.programText.data(), variant.programText.size(), stages);
                    uint32_t program = 0, channels = 0;
                    EXPECT_TRUE(CompileAndLinkGLSL(api, program, stages, channels)) << shader.name << " pass " << pass;
                    // The program stays 0 when linking fails, so only real programs are counted.
                    linked += program != 0 ? 1 : 0;
                    api.DeleteProgram(program);
                }
    // Keeps the test from passing with nothing checked: an empty or shortened shader list would
    // run through the loops without a failure.
    EXPECT_GT(linked, 60);
}

class ComputeShaderES30Test : public MaterialDeviceTest
{
};

TEST_F(ComputeShaderES30Test, WithoutComputeTheDispatchIsRefused)
{
    // The refusal can only be seen on a context without compute, the opposite of the fixture
    // above.
    if ((GetGraphicsCaps().shaderCaps & kShaderCapsCompute) != 0)
        GTEST_SKIP() << "this context has compute";
    MaterialLogCapture log;
    ComputeShader* shader = CreateObjectOfType<ComputeShader>();
    contentbuilder::FillComputeShader(*shader, contentbuilder::MakeBufferFillComputeVariants());
    shader->AwakeAfterLoad(kDidLoadFromDisk);
    ComputeBuffer buffer(8, 4, 0);
    // The buffer object can still be constructed without compute, but it gets no valid ID.
    EXPECT_FALSE(buffer.GetBufferID().IsValid());
    // Kernel 0 is passed directly without a lookup, and the single message expected below must be
    // the one about the platform.
    EXPECT_FALSE(shader->DispatchComputeShader(0, 1, 1, 1, nullptr));
    EXPECT_EQ(1, log.Count("Platform does not support compute shaders"));
    DeleteEngineObject(shader);
}
