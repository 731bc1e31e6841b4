#pragma once
// The command-buffer tests' pieces: a device that records markers, matrix and target changes, and a
// fixture that makes it the real device with a back buffer and a temporary-texture pool.
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/GfxDevice/PluginInterface.h"
#include "Runtime/GfxDevice/Tests/GfxDeviceTestSupport.h"
#include "Runtime/Graphics/CommandBuffer/RenderingCommandBuffer.h"
#include "Runtime/Shaders/ShaderAsset/ShaderPassContext.h"

struct GraphicsCaps;

class CommandBufferDevice : public TestGfxDevice
{
public:
    CommandBufferDevice() : TestGfxDevice(8) {}
    std::vector<int> markers;
    int projectionSets = 0;
    std::vector<RenderSurfaceBase*> boundColors;
    RenderSurfaceBase* activeDepth = nullptr;
    void ExecuteCommandBufferMarker(int queueType) override { markers.push_back(queueType); }
    // The fence records of the profile events, begin and end alike, with their int.
    std::vector<std::pair<GfxGPUFenceRecord*, int>> profileEvents;
    void BeginProfileEvent(GfxGPUFenceRecord* fence, int value) override { profileEvents.emplace_back(fence, value); }
    void EndProfileEvent(GfxGPUFenceRecord* fence, int value) override { profileEvents.emplace_back(fence, value); }
    void SetProjectionMatrix(const Matrix4x4f& matrix) override
    {
        ++projectionSets;
        TestGfxDevice::SetProjectionMatrix(matrix);
    }
    void SetRenderTargetsImpl(const RenderTargetSetup& setup) override
    {
        TestGfxDevice::SetRenderTargetsImpl(setup);
        activeColor = setup.color[0];
        activeDepth = setup.depth;
        boundColors.push_back(setup.color[0]);
    }
    RenderSurfaceBase* GetActiveRenderDepthSurface() const override { return activeDepth; }
    PluginTextureUpdateParams textureUpdate{};
    void IssuePluginTextureUpdate(GfxPluginTextureUpdateCallback*, const PluginTextureUpdateParams& params) override { textureUpdate = params; }
    // "CopyTexture <source> <destination>", "CopyTextureElementMip <source> <element> <mip>
    // <destination> <element> <mip>" and "CopyTextureRegion" with its twelve values, by texture id.
    std::vector<std::string> copies;
    void CopyTexture(TextureID source, TextureID destination) override;
    void CopyTextureElementMip(TextureID source, int sourceElement, int sourceMip, TextureID destination, int destinationElement,
                               int destinationMip) override;
    void CopyTextureRegion(TextureID source, int sourceElement, int sourceMip, int x, int y, int width, int height, TextureID destination,
                           int destinationElement, int destinationMip, int destinationX, int destinationY) override;
};

class CommandBufferFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
    // Runs the buffer once with the fixture's pass context and no caller temporaries.
    void Execute(RenderingCommandBuffer& buffer, bool keepState = false)
    {
        buffer.ExecuteCommandBuffer(passContext, nullptr, keepState, nullptr, buffer.GetQueueType(), nullptr);
    }
    RenderingCommandBuffer* NewBuffer()
    {
        buffers.push_back(RenderingCommandBuffer::Create(kMemRenderer));
        return buffers.back();
    }

    CommandBufferDevice device;
    ShaderPassContext passContext;
    GraphicsCaps* savedCaps = nullptr;
    RenderSurfaceBase* backColor = nullptr;
    RenderSurfaceBase* backDepth = nullptr;
    std::vector<RenderingCommandBuffer*> buffers;
};
