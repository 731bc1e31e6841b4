// The sample's first-frame scene on the Metal device, in the test's own process: the player started
// on the one-scene sample with the Metal framework there (as --graphics-api metal starts it),
// headless over the recording Metal layer. The frame the render manager draws through
// RenderDisplayCameras and PresentFrame is read back from the layer's record.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "AppShell/Tests/MetalRecordTestSupport.h"
#include "AppShell/Tests/WiredPlayerTestSupport.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/Metal/GfxDeviceMetal.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Objects/Core/BaseObject.h"

namespace metalsampleframe
{
    WiredPlayer* s_Player = nullptr;
    ::testing::Environment* const s_Environment =
        ::testing::AddGlobalTestEnvironment(new WiredPlayerEnvironment(VELTO_SAMPLE_ONE_SCENE_BUNDLE, s_Player, MetalPlayerSteps()));

    void RunSampleFrames(int count) { RunMetalFrames(*s_Player, count); }
    int IndexOfLine(const std::vector<std::string>& lines, const std::string& text, int from = 0)
    {
        for (int i = std::max(from, 0); i < int(lines.size()); ++i)
            if (lines[size_t(i)].find(text) != std::string::npos)
                return i;
        return -1;
    }
    int CountLines(const std::vector<std::string>& lines, const std::string& text)
    {
        return int(std::count_if(lines.begin(), lines.end(), [&](const std::string& line) { return line.find(text) != std::string::npos; }));
    }
}
using namespace metalsampleframe;

// One pass on the drawable cleared to the camera's colour with depth cleared to 0 (reversed depth),
// the lit texture's pipeline and a reversed less-equal depth test, the quad's buffers, the two
// constant buffers at their bind indices, "SampleTexture" with its sampler at fragment 0, one indexed
// draw of the quad's 6 16-bit indices, then the present and the commit, without a validation failure.
TEST(MetalSampleFrame, TheFrameRecordsOnePassOneDrawThePresentAndTheCommit)
{
    ASSERT_NE(nullptr, s_Player);
    ASSERT_EQ(4, s_Player->Controller().RenderingAPI());
    RunSampleFrames(2);
    const std::vector<std::string> lines = LastPresentedBufferLines();
    ASSERT_FALSE(lines.empty());
    const std::string text = JoinedRecordLines(lines);

    EXPECT_EQ(1, CountLines(lines, "renderCommandEncoderWithDescriptor:")) << text;
    const int pass = IndexOfLine(lines, "renderCommandEncoderWithDescriptor:");
    ASSERT_GE(pass, 0) << text;
    const std::string& open = lines[size_t(pass)];
    EXPECT_NE(std::string::npos, open.find("load Clear(0.25, 0.5, 0.75, 1)")) << open;
    EXPECT_NE(std::string::npos, open.find("Drawable")) << open;
    EXPECT_NE(std::string::npos, open.find("[depth attachment")) << open;
    EXPECT_NE(std::string::npos, open.find("load Clear(0)")) << open;

    const int draw = IndexOfLine(lines, "drawIndexedPrimitives:");
    ASSERT_GT(draw, pass) << text;
    EXPECT_EQ(1, CountLines(lines, "draw")) << text;
    EXPECT_NE(std::string::npos, lines[size_t(draw)].find("drawIndexedPrimitives:Triangle indexCount:6 indexType:UInt16 indexBuffer:Quad")) << text;
    struct Bound
    {
        const char* line;
        const char* what;
    };
    const Bound before[] = {{"setRenderPipelineState:Sample/LitTexture", "the pipeline"},
                            {"setDepthStencilState:DepthState", "the depth state"},
                            {"setVertexBuffer:Quad offset:0 atIndex:1", "the quad's vertices after the constant buffer"},
                            {"setFragmentTexture:SampleTexture atIndex:0", "the texture"},
                            {"setFragmentSamplerState:", "its sampler"}};
    for (const Bound& bound : before)
    {
        const int at = IndexOfLine(lines, bound.line, pass);
        EXPECT_TRUE(at > pass && at < draw) << bound.what << "\n" << text;
    }
    const int vertexConstants = IndexOfLine(lines, "setVertexBuffer:ScratchBuffer", pass);
    EXPECT_TRUE(vertexConstants > pass && vertexConstants < draw && lines[size_t(vertexConstants)].find("atIndex:0") != std::string::npos) << text;
    const int fragmentConstants = IndexOfLine(lines, "setFragmentBuffer:ScratchBuffer", pass);
    EXPECT_TRUE(fragmentConstants > pass && fragmentConstants < draw && lines[size_t(fragmentConstants)].find("atIndex:0") != std::string::npos) << text;
    const int sampler = IndexOfLine(lines, "setFragmentSamplerState:", pass);
    EXPECT_TRUE(sampler > pass && sampler < draw && lines[size_t(sampler)].find("atIndex:0") != std::string::npos) << text;

    // A multisample back buffer resolves into the drawable and keeps no samples past the frame.
    if (open.find("resolve Drawable") != std::string::npos)
        EXPECT_GT(IndexOfLine(lines, "setColorStoreAction:MultisampleResolve atIndex:0", draw), draw) << text;
    const int present = IndexOfLine(lines, "presentDrawable:", draw);
    EXPECT_GT(present, draw) << text;
    EXPECT_GT(IndexOfLine(lines, "commit", present), present) << text;
    EXPECT_TRUE(VeltoGetMetalDevice()->ValidationFailures().empty()) << JoinedRecordLines(VeltoGetMetalDevice()->ValidationFailures());

    // The depth test the sample's less-equal becomes with reversed depth.
    GfxDeviceMetal* device = GetRealGfxDeviceMetal();
    ASSERT_NE(nullptr, device);
    bool greaterEqual = false;
    device->GetDepthStencilCache().ForEachState([&](const mtl::DepthStencilStateRef& state) {
        greaterEqual = greaterEqual || (state != nullptr && state->DepthCompareFunction() == mtl::kCompareFunctionGreaterEqual);
    });
    EXPECT_TRUE(greaterEqual);
}

// The next frame finds every state it needs made: no pipeline, depth-stencil or sampler state is new.
TEST(MetalSampleFrame, TheNextFrameMakesNoNewState)
{
    ASSERT_NE(nullptr, s_Player);
    RunSampleFrames(2);
    const mtl::DeviceRef& layer = VeltoGetMetalDevice();
    const int pipelines = layer->RenderPipelineStatesMade();
    const int depthStencils = layer->DepthStencilStatesMade();
    const int samplers = layer->SamplerStatesMade();
    EXPECT_GT(pipelines, 0);
    RunSampleFrames(1);
    EXPECT_EQ(1, CountLines(LastPresentedBufferLines(), "drawIndexedPrimitives:"));
    EXPECT_EQ(pipelines, layer->RenderPipelineStatesMade());
    EXPECT_EQ(depthStencils, layer->DepthStencilStatesMade());
    EXPECT_EQ(samplers, layer->SamplerStatesMade());
}

// The sample texture's upload in the layer: the orange centre and the four corner colours where the
// texture holds them.
TEST(MetalSampleFrame, TheUploadedTextureHoldsTheOrangeCentreAndTheCornerColours)
{
    ASSERT_NE(nullptr, s_Player);
    std::vector<Object*> textures;
    Object::CollectObjectsOfType(TYPEOF(Texture2D), textures, false);
    Texture2D* sample = nullptr;
    for (Object* object : textures)
        if (std::strcmp(object->GetName(), "SampleTexture") == 0)
            sample = static_cast<Texture2D*>(object);
    ASSERT_NE(nullptr, sample);
    TextureMetal* record = FindTextureMetal(sample->GetTextureID());
    ASSERT_NE(nullptr, record);
    ASSERT_NE(nullptr, record->texture);
    const mtl::TextureRef& texture = record->texture;
    const int w = texture->Width(), h = texture->Height();
    ASSERT_GT(w, 1);
    auto near = [](const std::array<uint8_t, 4>& texel, std::array<int, 4> expected) {
        for (int i = 0; i < 4; ++i)
            if (std::abs(int(texel[size_t(i)]) - expected[size_t(i)]) > 2)
                return false;
        return true;
    };
    EXPECT_TRUE(near(texture->ReadRGBA8(w / 2, h / 2), {255, 128, 0, 255})) << "centre";
    EXPECT_TRUE(near(texture->ReadRGBA8(0, 0), {255, 0, 0, 255})) << "red";
    EXPECT_TRUE(near(texture->ReadRGBA8(w - 1, 0), {0, 255, 0, 255})) << "green";
    EXPECT_TRUE(near(texture->ReadRGBA8(0, h - 1), {0, 0, 255, 255})) << "blue";
    EXPECT_TRUE(near(texture->ReadRGBA8(w - 1, h - 1), {255, 255, 255, 255})) << "white";
}
