/*
 * Drives a Metal graphics device through a test shell and checks what it encodes, stores and
 * remembers. A typical test notes the length of a command buffer's text record, makes device
 * calls, and then counts matching lines among those added since; others compare texture bytes,
 * buffer contents or the device's own bookkeeping. Small fixtures tie textures, surfaces and
 * programs to a scope, so they have to be declared after the shell whose device they use. Tests
 * that bind their own surfaces bind the back buffer again before those surfaces are destroyed, and
 * pixels drawn by the GPU are read only after the work has been submitted.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/ComputeResources.h"
#include "Runtime/GfxDevice/DynamicScaleManager.h"
#include "Runtime/GfxDevice/GeometryJobs.h"
#include "Runtime/GfxDevice/GfxDevicePrivate.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/Metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/Metal/MetalBuffers.h"
#include "Runtime/GfxDevice/Metal/MetalDynamicVBO.h"
#include "Runtime/GfxDevice/Metal/MetalGpuProgram.h"
#include "Runtime/GfxDevice/Metal/Tests/MetalTestShell.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
    // A texture made in the layer and registered under a new id; unregistered at the end.
    struct RegisteredTexture
    {
        // Keeps a reference to the device, so an object of this type must be declared after the
        // shell: locals are destroyed in reverse order, and the destructor still calls the device.
        RegisteredTexture(MetalTestShell& shell, mtl::PixelFormat format, int width, int height) : gfx(*shell.gfx)
        {
            mtl::TextureDescriptor descriptor = mtl::TextureDescriptor::Texture2D(format, width, height);
            // Both usages are set because the fitted blit test samples one such texture and
            // renders into another.
            descriptor.usage = mtl::kTextureUsageShaderRead | mtl::kTextureUsageRenderTarget;
            texture = shell.device->NewTexture(descriptor);
            id = gfx.CreateTextureID();
            // The device receives a bare pointer here, while the texture member holds a counted
            // reference for as long as the id is registered.
            gfx.RegisterNativeTexture(id, (intptr_t)texture.get());
        }
        // A destructor's body runs before the members are destroyed, so the id is unregistered
        // while the texture is still alive.
        ~RegisteredTexture() { gfx.UnregisterNativeTexture(id); }
        GfxDeviceMetal& gfx;
        mtl::TextureRef texture;
        TextureID id;
    };

    // A colour render surface with a depth surface of its size; both destroyed at the end.
    struct SurfacePair
    {
        SurfacePair(GfxDevice& device, int width, int height, int format) : device(device)
        {
            // The colour surface gets a newly created texture id, whereas the depth surface below
            // is made with a default one. The two share width and height so that they can be bound
            // together.
            color = device.CreateRenderColorSurface(device.CreateTextureID(), width, height, 1, 1, 2, format, 0);
            depth = device.CreateRenderDepthSurface(TextureID(), width, height, 1, 1, 2, 0, 0);
        }
        ~SurfacePair()
        {
            device.DestroyRenderSurface(color);
            device.DestroyRenderSurface(depth);
        }
        // Returns a setup that only points at the two surfaces. The pair must therefore outlive
        // the time its setup is bound on the device.
        RenderTargetSetup Setup() const { return ColorDepthSetup(color, depth); }
        GfxDevice& device;
        RenderSurfaceBase* color = nullptr;
        RenderSurfaceBase* depth = nullptr;
    };

    // A vertex and a fragment program without inputs, made the active ones.
    struct PlainPrograms
    {
        // Compiles both programs, describes the vertex input by hand and binds the pair. A failed
        // compilation shows only in the made flag, so a test has to check that before it draws.
        explicit PlainPrograms(GfxDeviceMetal& gfx) : gfx(gfx)
        {
            const char* vertexSource = "vertex float4 vmain(uint vid [[vertex_id]]) { return float4(0.0); }\n";
            const char* fragmentSource = "fragment half4 fmain() { return half4(1.0); }\n";
            // The && stops at the first failure: if the vertex source does not compile, the
            // fragment source is not tried and made stays false.
            made = vertex.CreateFromSource(1, vertexSource, std::strlen(vertexSource), "vmain") &&
                   fragment.CreateFromSource(2, fragmentSource, std::strlen(fragmentSource), "fmain");
            // The vertex source declares no attributes, so its input is filled in by hand: mask 1
            // has only bit 0 set, for channel 0, and that channel is bound to index 0. Channel 0
            // is also the one that the geometry job test's layout describes.
            vertex.m_VertexChannelMask = 1;
            vertex.m_ChannelBindings[0] = 0;
            // One entry per shader stage, with null for the stages that have no program. The
            // parameter array below is value-initialised, so each of its entries is null as well.
            GpuProgram* programs[kShaderStageCount] = {&vertex, &fragment, nullptr, nullptr, nullptr};
            const GpuProgramParameters* parameters[kShaderStageCount] = {};
            gfx.SetBlendState(gfx.CreateBlendState(GfxBlendState()));
            gfx.SetShadersThreadable(programs, parameters, nullptr);
        }
        // Unbinds the programs while they still exist, since the vertex and fragment members are
        // destroyed only after this body has run. Without it the device would keep pointers into a
        // dead object.
        ~PlainPrograms() { gfx.SetShadersThreadable(nullptr, nullptr, nullptr); }
        GfxDeviceMetal& gfx;
        GpuProgramMetal vertex, fragment;
        bool made = false;
    };

    // The base of the Metal device alone, as a graphics job's device object would be.
    class BaseOnlyMetalDevice final : public GfxDeviceMetalBase
    {
    public:
        // Holds the real device by reference, so that device must outlive this object. The base
        // part is constructed separately and starts without a command buffer of its own, which the
        // test below asserts first.
        explicit BaseOnlyMetalDevice(GfxDeviceMetal& real) : GfxDeviceMetalBase(kMemGfxDevice), m_Real(real) {}
        // The state caches belong to the device.
        const DeviceBlendState* CreateBlendState(const GfxBlendState& state) override { return m_Real.CreateBlendState(state); }
        const DeviceDepthState* CreateDepthState(GfxDepthState state) override { return m_Real.CreateDepthState(state); }
        const DeviceStencilState* CreateStencilState(const GfxStencilState& state) override { return m_Real.CreateStencilState(state); }
        const DeviceRasterState* CreateRasterState(const GfxRasterState& state) override { return m_Real.CreateRasterState(state); }

    private:
        // Gives the base's code the full device where the base alone is not enough.
        GfxDeviceMetal& Self() override { return m_Real; }
        GfxDeviceMetal& m_Real;
    };
}

// ---- The base's bodies ----------------------------------------------------------------------------

TEST(MetalDeviceBase, TheSlotsTheDeviceFillsHaveNoEffectOnTheBase)
{
    MetalTestShell shell;
    GfxDeviceMetal& gfx = *shell.gfx;
    BaseOnlyMetalDevice base(gfx);
    // The checks that follow rest on this: with no buffer of its own, a command that the base let
    // through could only show up in the real device's buffer.
    ASSERT_EQ(nullptr, base.GetCommandBuffer());
    // The real device may have no command buffer yet. The count is then 0 and the comparison
    // further down is skipped, leaving only the check that the buffer is still null.
    const size_t before = gfx.GetCommandBuffer() != nullptr ? gfx.GetCommandBuffer()->Record().size() : 0;
    // Holding the reference lets the test notice a buffer that was submitted or replaced, not just
    // one that grew.
    const mtl::CommandBufferRef realBuffer = gfx.GetCommandBuffer();

    // Answers: false, false and null.
    uint8_t pixels[16] = {};
    EXPECT_FALSE(base.CaptureScreenshot(0, 0, 2, 2, pixels));
    Image image(2, 2, 4);
    EXPECT_FALSE(base.ReadbackImage(image, 0, 0, 2, 2, 0, 0));
    const uint8_t blob[16] = {};
    EXPECT_EQ(nullptr, base.CreateComputeProgram(blob, sizeof(blob), "kernel"));
    // Vertex declarations are the current device's.
    uint8_t layout[48] = {};
    // A layout takes four bytes per channel, so 48 bytes cover twelve channels. Byte 3 is the
    // dimension of channel 0; stream and offset stay 0, which makes this a single three-float
    // channel.
    layout[3] = 3;
    const VertexChannelsInfo& channels = *reinterpret_cast<const VertexChannelsInfo*>(layout);
    EXPECT_EQ(gfx.GetVertexDeclaration(channels), base.GetVertexDeclaration(channels));

    // Frames, clears and compute leave both the base and the real device as they were.
    const float color[4] = {1, 0, 0, 1};
    base.Clear(1, color, 1.0f, 0);
    base.PresentFrame();
    base.Flush();
    base.FinishRendering();
    // A null handle pointer is enough here, because the base's compute calls are expected to do
    // nothing with it.
    ComputeProgramHandle* none = nullptr;
    base.DispatchComputeProgram(none, 1, 1, 1);
    base.DestroyComputeProgram(none);
    EXPECT_EQ(nullptr, base.GetCommandBuffer());
    EXPECT_FALSE(base.IsRenderPassOpen());
    EXPECT_EQ(realBuffer, gfx.GetCommandBuffer());
    if (realBuffer != nullptr)
        EXPECT_EQ(before, realBuffer->Record().size()) << JoinRecordLines(realBuffer->Record());
    EXPECT_TRUE(shell.presented.empty());

    // Uploads register nothing; an existing texture keeps its sampler key and its pixels.
    const std::vector<uint8_t> data(16 * 16 * 4 * 6, 7);
    // The id is created but never registered. If one of the five uploads below made a texture, the
    // lookup after them would find a record.
    const TextureID fresh = gfx.CreateTextureID();
    const uint32_t rgba = GetGraphicsFormat(4, false);
    base.UploadTexture2D(fresh, 2, data.data(), 16 * 16 * 4, 16, 16, (int)rgba, 1, 0, 0);
    base.UploadTextureCube(fresh, data.data(), (int)data.size(), 16 * 16 * 4, 16, (int)rgba, 1, 0);
    base.UploadTexture3D(fresh, data.data(), (int)data.size(), 4, 4, 4, (int)rgba, 1, 0);
    base.UploadTexture2DArray(fresh, data.data(), 16 * 16 * 4, 16, 16, 2, (int)rgba, 1, 0);
    base.UploadTextureCubeArray(fresh, data.data(), 16 * 16 * 4, 16, 1, (int)rgba, 1, 0);
    EXPECT_EQ(nullptr, FindTextureMetal(fresh));
    RegisteredTexture existing(shell, mtl::kPixelFormatRGBA8Unorm, 4, 4);
    base.UploadTextureSubData2D(existing.id, data.data(), 4 * 4 * 4, 0, 0, 0, 4, 4, (int)rgba);
    // The source bytes are all 7, so reading 0 shows that the sub-upload did not reach the
    // texture.
    EXPECT_EQ(0, existing.texture->ReadRGBA8(1, 1)[0]);
    GfxTextureSamplingParams sampling;
    // A filter mode other than the default, so that applying it would give a key different from
    // the default-constructed one compared below.
    sampling.filterMode = 2;
    base.SetTextureParams(existing.id, sampling);
    EXPECT_EQ(MetalSamplerKey(), FindTextureMetal(existing.id)->samplerKey);

    // Buffers are neither made nor deleted from a graphics job, and compute data stays where it is.
    {
        // The capture is confined to this block, so it takes in the console output of the refused
        // creation and not that of the real device's buffer calls after it.
        MetalConsoleCapture console;
        GfxBufferDesc desc;
        desc.size = 16;
        desc.target = kGfxBufferTargetVertex;
        EXPECT_EQ(nullptr, base.CreateBuffer(desc, nullptr, 0));
        EXPECT_TRUE(console.Has("Can't create buffers from graphics jobs")) << MetalConsoleCapture::Text();
    }
    GfxBufferDesc desc;
    desc.size = 16;
    desc.target = kGfxBufferTargetStructured | 0x10;
    desc.computeBufferID = gfx.CreateComputeBufferID();
    // The buffer is made by the real device, because the base makes none. This gives the base's
    // compute calls a valid target to leave alone.
    GfxBuffer* buffer = gfx.CreateBuffer(desc, nullptr, 0);
    ASSERT_NE(nullptr, buffer);
    const uint32_t written[4] = {1, 2, 3, 4};
    gfx.SetComputeBufferData(buffer, written, sizeof(written), 0);
    // The nines are what the base must not store. The real device wrote 1, 2, 3, 4; the base then
    // tries to write 9s, and the real device's read must still give 1 first and 4 last.
    const uint32_t other[4] = {9, 9, 9, 9};
    base.SetComputeBufferData(buffer, other, sizeof(other), 0);
    base.SetComputeBufferCounterValue(buffer, 5);
    uint32_t read[4] = {0, 0, 0, 0};
    // The array is zeroed beforehand, so a first element of 0 shows that the base's read copied
    // nothing into it.
    base.GetComputeBufferData(buffer, read, sizeof(read), 0);
    EXPECT_EQ(0u, read[0]);
    gfx.GetComputeBufferData(buffer, read, sizeof(read), 0);
    EXPECT_EQ(1u, read[0]);
    EXPECT_EQ(4u, read[3]);
    gfx.DeleteBuffer(buffer);
    EXPECT_TRUE(shell.device->ValidationFailures().empty()) << JoinRecordLines(shell.device->ValidationFailures());
}

// ---- Aliased surfaces -----------------------------------------------------------------------------

TEST(MetalSurfaces, AClonedSurfaceRegistersItsTexturesUnderItsOwnId)
{
    MetalTestShell shell;
    GfxDeviceMetal& gfx = *shell.gfx;
    // A colour surface with four samples, chosen because it carries a second texture to resolve
    // into. The assertion below makes sure of that, since the clone's record is later compared
    // with it.
    RenderSurfaceBase* msaa = gfx.CreateRenderColorSurface(gfx.CreateTextureID(), 8, 8, 4, 1, 2, 7, 0);
    ASSERT_NE(nullptr, ToMetal(msaa)->resolveOrStencil);
    const TextureID cloneId = gfx.CreateTextureID();
    RenderSurfaceBase* clone = gfx.CloneRenderSurface(cloneId, *msaa);
    ASSERT_NE(nullptr, clone);
    EXPECT_EQ(cloneId, clone->textureID);
    // Cloning shares the texture instead of copying it: both surfaces hold the same reference.
    EXPECT_EQ(ToMetal(msaa)->texture, ToMetal(clone)->texture);
    const TextureMetal* record = FindTextureMetal(cloneId);
    ASSERT_NE(nullptr, record);
    EXPECT_EQ(ToMetal(msaa)->texture, record->texture);
    EXPECT_EQ(ToMetal(msaa)->resolveOrStencil, record->second);
    // The original's id still names its own record.
    ASSERT_NE(nullptr, FindTextureMetal(msaa->textureID));
    // Two ids over one texture still need separate records, or unregistering the clone's id would
    // take the original's entry with it.
    EXPECT_NE(record, FindTextureMetal(msaa->textureID));

    // An alias over the same texture at the same size keeps the resolve options and depth format it
    // had; any other alias takes the source's.
    RenderSurfaceBase* depth = gfx.CreateRenderDepthSurface(TextureID(), 8, 8, 1, 1, 2, 2, 0);
    RenderSurfaceBase* target = gfx.AllocRenderSurface(false);
    *static_cast<RenderSurfaceBase*>(target) = *depth;
    // Marker values to tell the two outcomes apart. The source was created with depth format 2, so
    // a 1 that survives the alias was kept and a 2 was copied.
    ToMetal(target)->resolveFlags = 0x5;
    ToMetal(target)->depthFormat = 1;
    gfx.AliasRenderSurface(target, depth);
    EXPECT_EQ(0x5, ToMetal(target)->resolveFlags);
    EXPECT_EQ(1, ToMetal(target)->depthFormat);
    EXPECT_EQ(ToMetal(depth)->texture, ToMetal(target)->texture);
    EXPECT_EQ(ToMetal(depth)->resolveOrStencil, ToMetal(target)->resolveOrStencil);
    // With width 4 against the source's 8 the sizes no longer match. The second alias must
    // therefore replace the markers with the source's values and set the width back to 8.
    target->width = 4;
    gfx.AliasRenderSurface(target, depth);
    EXPECT_EQ(ToMetal(depth)->resolveFlags, ToMetal(target)->resolveFlags);
    EXPECT_EQ(2, ToMetal(target)->depthFormat);
    EXPECT_EQ(8, target->width);
    // The target was only allocated and shares its textures with the depth surface. It lets go of
    // both references and is deallocated, while the depth surface is destroyed on its own further
    // down.
    ToMetal(target)->texture.reset();
    ToMetal(target)->resolveOrStencil.reset();
    gfx.DeallocRenderSurface(target);

    // Destroying the clone must remove its id from the registry. The original shares the clone's
    // texture and is destroyed afterwards through its own call.
    gfx.DestroyRenderSurface(clone);
    EXPECT_EQ(nullptr, FindTextureMetal(cloneId));
    gfx.DestroyRenderSurface(depth);
    gfx.DestroyRenderSurface(msaa);
    EXPECT_TRUE(shell.device->ValidationFailures().empty()) << JoinRecordLines(shell.device->ValidationFailures());
}

// ---- Grabs and the fitted blit ----------------------------------------------------------------------

TEST(MetalReadback, AWholeBgraGrabIntoRgbaDrawsThroughCopyTextureAndAPartOneConvertsItsBytes)
{
    MetalTestShell shell;
    GfxDeviceMetal& gfx = *shell.gfx;
    SurfacePair source(gfx, 8, 8, 0);  // BGRA8Unorm
    SurfacePair whole(gfx, 8, 8, 7), part(gfx, 4, 4, 7);  // RGBA8Unorm
    ASSERT_EQ(mtl::kPixelFormatBGRA8Unorm, ToMetal(source.color)->texture->Format());
    ASSERT_EQ(mtl::kPixelFormatRGBA8Unorm, ToMetal(whole.color)->texture->Format());
    gfx.SetRenderTargets(source.Setup());
    // A colour whose red and blue differ, so swapped channels would show. As bytes it is 255, 128,
    // 0, 255 in RGBA order and 0, 128, 255, 255 in BGRA order; 0.5 becomes 128 because 127.5
    // rounds up.
    const float color[4] = {1.0f, 0.5f, 0.0f, 1.0f};
    gfx.Clear(1, color, 1.0f, 0);
    const mtl::CommandBufferRef buffer = gfx.GetCommandBuffer();
    const size_t start = buffer->Record().size();

    // The whole texture: CopyTexture, which draws between these formats; nothing is read on the CPU.
    gfx.GrabIntoRenderTexture(whole.color, nullptr, 0, 0, 8, 8);
    // The same buffer is still current, so the grab did not submit it, as a read on the CPU would
    // have required.
    EXPECT_EQ(buffer, gfx.GetCommandBuffer());
    std::vector<std::string> lines = RecordLinesSince(buffer, start);
    EXPECT_EQ(0, CountRecordLines(lines, "copyFromTexture")) << JoinRecordLines(lines);
    EXPECT_EQ(1, CountRecordLines(lines, "drawIndexedPrimitives")) << JoinRecordLines(lines);
    // The target's texture name is part of the searched text, so a pass on the source surface is
    // not counted.
    EXPECT_EQ(1, CountRecordLines(lines, "renderCommandEncoderWithDescriptor: [colour attachment 0 " + ToMetal(whole.color)->texture->Name())) << JoinRecordLines(lines);
    // The next draw loads the grabbed target.
    gfx.EnsureRenderPass();
    // The source is still bound and its clear has been carried out already. Load keeps its
    // contents when the pass opens again; another clear would wipe anything drawn in between.
    EXPECT_EQ(mtl::kLoadActionLoad, gfx.GetRenderPassDescriptor()->PeekColorAttachment(0)->loadAction);

    // A part of it is read back and written in the destination's byte order.
    gfx.GrabIntoRenderTexture(part.color, nullptr, 2, 2, 4, 4);
    // Waits until the GPU has finished before the destination's bytes are read.
    shell.WaitIdle();
    // The source was cleared to one colour, so one texel stands for the whole part. The expected
    // bytes are in RGBA order, although the source stores blue first.
    const std::vector<uint8_t> pixel = ToMetal(part.color)->texture->PixelBytes(1, 1);
    ASSERT_EQ(4u, pixel.size());
    EXPECT_EQ(255, pixel[0]);
    EXPECT_EQ(128, pixel[1]);
    EXPECT_EQ(0, pixel[2]);
    EXPECT_EQ(255, pixel[3]);

    // Takes the device off the source surface, because the three pairs are destroyed when the test
    // returns.
    gfx.SetRenderTargets(shell.BackBufferSetup());
    shell.Present();
    shell.WaitIdle();
    EXPECT_TRUE(shell.device->ValidationFailures().empty()) << JoinRecordLines(shell.device->ValidationFailures());
}

// The picture is 4:3 and the target 16:9, so height decides the fit: 90 / 30 = 3, giving a width
// of 40 * 3 = 120 and bars of (160 - 120) / 2 = 20 on either side. That is where the viewport (20,
// 0, 120, 90) comes from.
TEST(MetalCopies, AFittedBlitClearsBlackAroundACentredFullHeightPicture)
{
    MetalTestShell shell;
    GfxDeviceMetal& gfx = *shell.gfx;
    RegisteredTexture picture(shell, mtl::kPixelFormatRGBA8Unorm, 40, 30), target(shell, mtl::kPixelFormatBGRA8Unorm, 160, 90);
    // What the target held before: white, so that the clear shows.
    std::vector<uint8_t> white = target.texture->CopyImage(0, 0);
    std::fill(white.begin(), white.end(), 255);
    target.texture->WriteImage(0, 0, white);
    metal::FinalBlitRecord& record = metal::GetShellFinalBlit();
    // The pipeline is created against the target texture and must exist before either blit uses
    // the record.
    ASSERT_TRUE(CreateMetalFinalBlitPipeline(record, target.texture));
    gfx.EnsureCommandBuffer();
    const mtl::CommandBufferRef buffer = gfx.GetCommandBuffer();
    size_t start = buffer->Record().size();
    gfx.FinalBlitById(record, picture.id, true);
    std::vector<std::string> lines = RecordLinesSince(buffer, start);
    // The bars are not covered by the picture, so the pass has to clear; loading would have kept
    // the white.
    EXPECT_EQ(1, CountRecordLines(lines, "[colour attachment 0 " + target.texture->Name() + " level 0 slice 0 load Clear(0, 0, 0, 1) store Store]")) << JoinRecordLines(lines);
    EXPECT_EQ(1, CountRecordLines(lines, "setViewport:(20, 0, 120, 90, 0, 1)")) << JoinRecordLines(lines);
    EXPECT_EQ(1, CountRecordLines(lines, "drawIndexedPrimitives:Triangle indexCount:6 indexType:UInt16")) << JoinRecordLines(lines);
    // The blit opens a pass on its target and has to close it again, so that later draws do not
    // land there.
    EXPECT_FALSE(gfx.IsRenderPassOpen());

    // A picture of the target's own shape covers it: no clear, no viewport.
    RegisteredTexture wide(shell, mtl::kPixelFormatRGBA8Unorm, 32, 18);
    start = buffer->Record().size();
    gfx.FinalBlitById(record, wide.id, true);
    lines = RecordLinesSince(buffer, start);
    EXPECT_EQ(1, CountRecordLines(lines, "load DontCare store Store]")) << JoinRecordLines(lines);
    EXPECT_EQ(0, CountRecordLines(lines, "setViewport:")) << JoinRecordLines(lines);

    // The fitted blit's clear reached the bars beside the picture.
    gfx.SubmitCommandBuffer(2);
    EXPECT_EQ((std::vector<uint8_t>{0, 0, 0, 255}), target.texture->PixelBytes(5, 45));
    EXPECT_EQ((std::vector<uint8_t>{0, 0, 0, 255}), target.texture->PixelBytes(155, 45));
    gfx.EnsureCommandBuffer();
    shell.Present();
    shell.WaitIdle();
    EXPECT_TRUE(shell.device->ValidationFailures().empty()) << JoinRecordLines(shell.device->ValidationFailures());
}

// ---- Dynamic geometry through immediate mode and geometry jobs --------------------------------------

TEST(MetalDynamicVBO, ImmediateModeDrawsItsVerticesFromTheScratchBuffer)
{
    MetalTestShell shell;
    GfxDeviceMetal& gfx = *shell.gfx;
    PlainPrograms programs(gfx);
    ASSERT_TRUE(programs.made);
    gfx.SetRenderTargets(shell.BackBufferSetup());
    gfx.EnsureRenderPass();
    const mtl::CommandBufferRef buffer = gfx.GetCommandBuffer();
    // The device hands out the general type, but looking up a chunk and its memory needs the Metal
    // one. The cast gives null if the device uses another kind.
    auto* vbo = dynamic_cast<MetalDynamicVBO*>(gfx.GetDynamicVBO());
    ASSERT_NE(nullptr, vbo);
    // A new frame: chunk indices start again at 0.
    vbo->ResetFrame(DynamicVBO::GetRenderThreadFrame());
    const size_t chunksBefore = vbo->GetRenderThreadChunkCount();
    ASSERT_EQ(0u, chunksBefore);

    // A triangle: three 88-byte vertices drawn without indices.
    size_t start = buffer->Record().size();
    // Immediate mode collects vertices between begin and end, and the draw is recorded at the end.
    // That is why the record is examined only after ImmediateEnd.
    gfx.ImmediateBegin(kPrimitiveTriangles, 1);
    gfx.ImmediateVertex(1, 2, 3);
    gfx.ImmediateVertex(4, 5, 6);
    gfx.ImmediateVertex(7, 8, 9);
    gfx.ImmediateEnd();
    std::vector<std::string> lines = RecordLinesSince(buffer, start);
    ASSERT_EQ(1, CountRecordLines(lines, "drawPrimitives:Triangle vertexStart:")) << JoinRecordLines(lines);
    EXPECT_EQ(1, CountRecordLines(lines, "vertexCount:3")) << JoinRecordLines(lines);
    EXPECT_EQ(0, CountRecordLines(lines, "drawIndexedPrimitives")) << JoinRecordLines(lines);
    ASSERT_EQ(chunksBefore + 1, vbo->GetRenderThreadChunkCount());
    // Immediate mode returns no handle, so one is put together by hand: the chunk index is the
    // count from before the draw, 0, and the frame is the current one with its top bit set.
    // FindChunk has to accept this for the checks below.
    DynamicVBOChunkHandle triangle;
    triangle.chunkIndex = (uint32_t)chunksBefore;
    triangle.frame = DynamicVBO::GetRenderThreadFrame() | 0x80000000u;
    const MetalDynamicVBO::Chunk* chunk = vbo->FindChunk(triangle);
    ASSERT_NE(nullptr, chunk);
    // The chunk lies in the scratch buffer itself, so the vertices are drawn from where they were
    // written without a copy to another buffer.
    EXPECT_EQ(gfx.GetMainScratch().Current()->buffer, chunk->vertices.buffer);
    // The draw gives its start as a vertex number, so the byte offset has to be a whole multiple
    // of the stride.
    EXPECT_EQ(0u, chunk->vertexByteOffset % kImmediateVertexStride);
    float third[3];
    // The third vertex begins two strides, 2 * 88 = 176 bytes, after the chunk's start, and its
    // position comes first in it. The floats read are 7, 8 and 9, of which the first and last are
    // checked.
    std::memcpy(third, chunk->vertices.contents + chunk->vertices.offset + 2 * kImmediateVertexStride, sizeof(third));
    EXPECT_EQ(7.0f, third[0]);
    EXPECT_EQ(9.0f, third[2]);

    // A quad: four vertices drawn as two triangles of six 16-bit indices in the scratch buffer.
    start = buffer->Record().size();
    gfx.ImmediateBegin(kPrimitiveQuads, 1);
    for (int i = 0; i < 4; ++i)
        gfx.ImmediateVertex((float)i, 0, 0);
    gfx.ImmediateEnd();
    lines = RecordLinesSince(buffer, start);
    EXPECT_EQ(1, CountRecordLines(lines, "drawIndexedPrimitives:Triangle indexCount:6 indexType:UInt16 indexBuffer:" + gfx.GetMainScratch().Current()->buffer->Name()))
        << JoinRecordLines(lines);

    gfx.SetRenderTargets(shell.BackBufferSetup());
    shell.Present();
    shell.WaitIdle();
    EXPECT_TRUE(shell.device->ValidationFailures().empty()) << JoinRecordLines(shell.device->ValidationFailures());
}

namespace
{
    // Fills one record's share of the chunk with consecutive floats, three per vertex. For three
    // vertices and a base of 100 it writes 100 to 108. It touches only its own record and memory,
    // so two of these can run on different workers at once.
    void WriteJobTriangle(GeometryJobData* record)
    {
        // The user data is a small number carried in the pointer itself, not an address, and must
        // not be dereferenced.
        const float base = (float)(uintptr_t)record->userData;
        float* out = static_cast<float*>(record->vertexData);
        for (uint32_t v = 0; v < record->vertexCount * 3; ++v)
            out[v] = base + (float)v;
    }
    // Scheduling takes a completion callback too; this test has nothing to do at that point.
    void FinishJob(GeometryJobData*) {}
}

// Two jobs of three vertices each should share one chunk of six, so that a single draw covers
// both.
TEST(MetalDynamicVBO, GeometryJobsWriteOneChunkThatIsDrawnFromTheScratchBuffer)
{
    // The queue must exist before jobs are scheduled and must outlast the device. The inner block
    // makes sure of the second: the programs and the shell are destroyed at its end, before
    // DestroyJobSystem is called.
    CreateJobQueue("Metal Geometry Jobs", "Worker Thread", 2);
    {
        MetalTestShell shell;
        GfxDeviceMetal& gfx = *shell.gfx;
        PlainPrograms programs(gfx);
        ASSERT_TRUE(programs.made);
        uint8_t layout[48] = {};
        layout[3] = 3;  // position: stream 0, three floats
        VertexDeclaration* declaration = gfx.GetVertexDeclaration(*reinterpret_cast<const VertexChannelsInfo*>(layout));
        gfx.SetRenderTargets(shell.BackBufferSetup());
        gfx.EnsureRenderPass();
        const mtl::CommandBufferRef buffer = gfx.GetCommandBuffer();

        GeometryJobData records[2];
        for (int i = 0; i < 2; ++i)
        {
            records[i].vertexCount = 3;
            // Three packed floats of four bytes, matching the layout's single channel and the way
            // the job writes.
            records[i].vertexStride = 12;
            // Gives the jobs the bases 100 and 200, so the first float of each range tells which
            // job wrote it.
            records[i].userData = (void*)(uintptr_t)(100 * (i + 1));
        }
        DynamicVBOChunkHandle chunk;
        gfx.ScheduleDynamicVBOGeometryJobs(&WriteJobTriangle, &FinishJob, nullptr, records, 2, kPrimitiveTriangles, &chunk);
        ASSERT_NE(nullptr, chunk.vbPtr);
        // Waits for both jobs. Reading or drawing the chunk earlier could catch vertices that are
        // not written yet.
        gfx.EndAllGeometryJobs();
        auto* vbo = dynamic_cast<MetalDynamicVBO*>(gfx.GetDynamicVBO());
        ASSERT_NE(nullptr, vbo);
        const MetalDynamicVBO::Chunk* record = vbo->FindChunk(chunk);
        ASSERT_NE(nullptr, record);
        EXPECT_EQ(6u, record->vertexCount);
        EXPECT_EQ(0u, record->vertexByteOffset % 12);
        // The jobs wrote straight into the scratch buffer, the second after the first's three vertices.
        float values[2];
        std::memcpy(&values[0], record->vertices.contents + record->vertices.offset, 4);
        // The second job's range starts after three vertices of 12 bytes, at byte 36.
        std::memcpy(&values[1], record->vertices.contents + record->vertices.offset + 36, 4);
        EXPECT_EQ(100.0f, values[0]);
        EXPECT_EQ(200.0f, values[1]);

        const size_t start = buffer->Record().size();
        vbo->DrawChunk(chunk, declaration, nullptr, 0);
        const std::vector<std::string> lines = RecordLinesSince(buffer, start);
        EXPECT_EQ(1, CountRecordLines(lines, "setVertexBuffer:" + gfx.GetMainScratch().Current()->buffer->Name())) << JoinRecordLines(lines);
        // The start is expected in vertices: a chunk at byte 120, for example, would be drawn from
        // vertex 10. The division is exact because the offset was checked above to be a multiple
        // of 12.
        EXPECT_EQ(1, CountRecordLines(lines, "drawPrimitives:Triangle vertexStart:" + std::to_string(record->vertexByteOffset / 12) + " vertexCount:6"))
            << JoinRecordLines(lines);

        gfx.SetRenderTargets(shell.BackBufferSetup());
        shell.Present();
        shell.WaitIdle();
        EXPECT_TRUE(shell.device->ValidationFailures().empty()) << JoinRecordLines(shell.device->ValidationFailures());
    }
    DestroyJobSystem();
}

// ---- Vertex declarations and pass targets -----------------------------------------------------------

TEST(MetalDevice, EachDistinctVertexLayoutHasOneDeclaration)
{
    MetalTestShell shell;
    GfxDeviceMetal& gfx = *shell.gfx;
    // One channel of a vertex layout: its index, then the three values that go into its four-byte
    // entry.
    struct Layout
    {
        int channel;
        uint8_t stream, offset, dimension;
    };
    // The layouts differ from one another in the number of channels, the stream and offset, or the
    // dimension alone. A lookup that ignored one of these would return an earlier declaration.
    const std::vector<std::vector<Layout>> layouts = {
        {{0, 0, 0, 3}},
        {{0, 0, 0, 3}, {3, 0, 12, 4}},
        {{0, 0, 0, 3}, {3, 1, 0, 4}},  // the same channels from another stream
        {{0, 0, 0, 2}},                // another dimension
    };
    std::vector<VertexDeclaration*> made;
    for (const std::vector<Layout>& channels : layouts)
    {
        uint8_t bytes[48] = {};
        for (const Layout& c : channels)
        {
            // Each channel's entry starts at four times its index, so channel 3 fills bytes 12, 13
            // and 15. Byte 2 of an entry stays 0, and so do the entries of unused channels, which
            // keeps the byte comparison below exact.
            bytes[4 * c.channel + 0] = c.stream;
            bytes[4 * c.channel + 1] = c.offset;
            bytes[4 * c.channel + 3] = c.dimension;
        }
        const VertexChannelsInfo& info = *reinterpret_cast<const VertexChannelsInfo*>(bytes);
        VertexDeclaration* declaration = gfx.GetVertexDeclaration(info);
        ASSERT_NE(nullptr, declaration);
        // Asking again with equal contents must give the same pointer, while the next check makes
        // sure that no earlier layout shares it.
        EXPECT_EQ(declaration, gfx.GetVertexDeclaration(info));
        EXPECT_EQ(made.end(), std::find(made.begin(), made.end(), declaration));
        EXPECT_EQ(0, std::memcmp(static_cast<VertexDeclarationMetal*>(declaration)->channels, bytes, 48));
        made.push_back(declaration);
    }
}

// First runs passes whose leading attachment is a colour or a depth surface and looks only at the
// recorded targets. It then opens one real encoder to see how load and store actions are passed
// on.
TEST(MetalRenderPasses, TheFirstAttachmentPlacesThePassAndEachAttachmentStoresAsItSays)
{
    MetalTestShell shell;
    GfxDeviceMetal& gfx = *shell.gfx;
    RenderSurfaceBase* a = gfx.CreateRenderColorSurface(gfx.CreateTextureID(), 16, 16, 1, 1, 2, 7, 0);
    RenderSurfaceBase* b = gfx.CreateRenderColorSurface(gfx.CreateTextureID(), 16, 16, 1, 1, 2, 7, 0);
    RenderSurfaceBase* depth = gfx.CreateRenderDepthSurface(TextureID(), 16, 16, 1, 1, 2, 2, 0);
    // Which surface leads the attachment list, and the face, mip and slice packed into that
    // leading attachment.
    struct Case
    {
        bool depthFirst;
        int face, mip, slice;
    };
    // The two cases share no value for face, mip or slice, so targets left over from the first
    // could not pass in the second. The loop asks for no encoder; the count of exactly one further
    // down depends on that.
    for (const Case& c : {Case{false, 2, 1, 0}, Case{true, -1, 3, 5}})
    {
        RenderPassSetup pass;
        pass.attachments.resize(3);
        RenderSurfaceBase* order[3] = {a, depth, b};
        if (c.depthFirst)
        {
            order[0] = depth;
            order[1] = a;
        }
        for (int i = 0; i < 3; ++i)
        {
            pass.attachments[(size_t)i].surface = order[i];
            pass.attachments[(size_t)i].loadAction = 2;
        }
        pass.attachments[0].targetWord = RenderPassAttachment::PackTarget(c.face, c.mip, c.slice);
        // A decoy: if the placement came from any attachment but the first, mip and slice would
        // read 7.
        pass.attachments[1].targetWord = RenderPassAttachment::PackTarget(0, 7, 7);  // never read
        pass.attachments[0].storeAction = 0;
        pass.attachments[1].storeAction = 3;
        pass.attachments[2].storeAction = 0;
        // Indices refer to the attachment list, so they change with its order: {a, depth, b} has
        // depth at 1 and colours at 0 and 2, while {depth, a, b} has depth at 0 and colours at 1
        // and 2.
        pass.depthAttachment = c.depthFirst ? 0 : 1;
        RenderPassSubpass subpass;
        subpass.colorAttachments = c.depthFirst ? std::vector<int>{1, 2} : std::vector<int>{0, 2};
        pass.subpasses = {subpass};
        gfx.BeginRenderPass(pass);
        const MetalRenderTargets& targets = gfx.GetRenderTargetsRecord();
        EXPECT_EQ(c.mip, targets.mipLevel) << c.depthFirst;
        EXPECT_EQ(c.face, targets.cubeFace) << c.depthFirst;
        EXPECT_EQ(c.slice, targets.depthSlice) << c.depthFirst;
        EXPECT_EQ(depth, gfx.GetActiveRenderDepthSurface());
        gfx.EndRenderPass();
        gfx.SetRenderTargets(shell.BackBufferSetup());
    }

    // Each attachment's own store action reaches the one Metal pass.
    RenderPassSetup pass;
    pass.attachments.resize(3);
    RenderSurfaceBase* order[3] = {a, depth, b};
    // In list order for a, depth and b. The checks below expect 0 to become Store and 3 to become
    // DontCare; giving the two colours different values would reveal one action being applied to
    // both.
    const int stores[3] = {0, 3, 3};
    for (int i = 0; i < 3; ++i)
    {
        pass.attachments[(size_t)i].surface = order[i];
        pass.attachments[(size_t)i].loadAction = 1;
        pass.attachments[(size_t)i].storeAction = stores[i];
    }
    pass.depthAttachment = 1;
    RenderPassSubpass subpass;
    // The position in this list gives the colour slot, not the attachment's index: b is attachment
    // 2 but becomes colour attachment 1 in Metal.
    subpass.colorAttachments = {0, 2};
    pass.subpasses = {subpass};
    gfx.BeginRenderPass(pass);
    gfx.EnsureRenderPass();
    const mtl::CommandBufferRef buffer = gfx.GetCommandBuffer();
    // Store actions are recorded only when the encoder ends, so this has to come before the record
    // is copied.
    gfx.EndRenderEncoder();
    const std::vector<std::string> lines = buffer->Record();
    EXPECT_EQ(1, CountRecordLines(lines, "renderCommandEncoderWithDescriptor:")) << JoinRecordLines(lines);
    EXPECT_EQ(1, CountRecordLines(lines, "[colour attachment 0 " + ToMetal(a)->texture->Name() + " level 0 slice 0 load Clear(0, 0, 0, 0)")) << JoinRecordLines(lines);
    EXPECT_EQ(1, CountRecordLines(lines, "[colour attachment 1 " + ToMetal(b)->texture->Name() + " level 0 slice 0 load Clear(0, 0, 0, 0)")) << JoinRecordLines(lines);
    // The store actions, decided when the encoder ends.
    EXPECT_EQ(1, CountRecordLines(lines, "setColorStoreAction:Store atIndex:0")) << JoinRecordLines(lines);
    EXPECT_EQ(1, CountRecordLines(lines, "setColorStoreAction:DontCare atIndex:1")) << JoinRecordLines(lines);
    EXPECT_EQ(1, CountRecordLines(lines, "setDepthStoreAction:DontCare")) << JoinRecordLines(lines);
    gfx.EndRenderPass();
    gfx.SetRenderTargets(shell.BackBufferSetup());
    gfx.DestroyRenderSurface(a);
    gfx.DestroyRenderSurface(b);
    gfx.DestroyRenderSurface(depth);
    shell.Present();
    shell.WaitIdle();
    EXPECT_TRUE(shell.device->ValidationFailures().empty()) << JoinRecordLines(shell.device->ValidationFailures());
}

// ---- Default formats ----------------------------------------------------------------------------------

namespace
{
    // The service is a plain function pointer that carries no state, so the answer has to sit
    // outside the test where the function can read it.
    bool g_WideColorRequested = false;
    bool WideColorRequested() { return g_WideColorRequested; }
}

// Expects format 0 when no callback is installed or when it says no, and 27 when wide colour is
// requested. The HDR default must stay 2 in both cases.
TEST(MetalDevice, TheDefaultRenderTextureFormatFollowsTheWideColourRequest)
{
    MetalTestShell shell;
    GfxDeviceMetal& gfx = *shell.gfx;
    EXPECT_EQ(0, gfx.GetDefaultRenderTextureFormat());  // nothing asked
    // Starts from a copy of the current services so that just this callback changes when the set
    // is installed again.
    MetalServices services = GetMetalServices();
    services.getWideColorRequested = &WideColorRequested;
    InstallMetalServices(services);
    // Going from true to false also shows that the callback is asked on each call and its first
    // answer is not kept. The flag ends at its initial value.
    for (bool wide : {true, false})
    {
        g_WideColorRequested = wide;
        EXPECT_EQ(wide ? 27 : 0, gfx.GetDefaultRenderTextureFormat()) << wide;
        EXPECT_EQ(2, gfx.GetDefaultHDRRenderTextureFormat()) << wide;
    }
}

// ---- Depth resolves and mipmaps -----------------------------------------------------------------------

TEST(MetalCopies, DepthResolvesAndMipmapsAreBlitWorkThatClosesThePass)
{
    MetalTestShell shell;
    GfxDeviceMetal& gfx = *shell.gfx;
    RenderSurfaceBase* color = gfx.CreateRenderColorSurface(gfx.CreateTextureID(), 16, 16, 1, 1, 2, 7, 0);
    RenderSurfaceBase* depth = gfx.CreateRenderDepthSurface(TextureID(), 16, 16, 1, 1, 2, 1, 0);
    RenderSurfaceBase* copy = gfx.CreateRenderDepthSurface(gfx.CreateTextureID(), 16, 16, 1, 1, 2, 1, 0);
    // Made like the colour surface except for the flag 0x2, so the flag alone accounts for the
    // different result of GenerateMips.
    RenderSurfaceBase* mipmapped = gfx.CreateRenderColorSurface(gfx.CreateTextureID(), 16, 16, 1, 1, 2, 7, 0x2);
    ASSERT_NE(nullptr, ToMetal(depth)->texture);
    ASSERT_NE(nullptr, ToMetal(copy)->texture);
    RenderTargetSetup setup;
    setup.color[0] = color;
    setup.depth = depth;
    setup.colorCount = 1;
    setup.cubemapFace = -1;
    gfx.SetRenderTargets(setup);
    // Opens a pass on purpose, so that the resolve has one to close.
    gfx.EnsureRenderPass();
    const mtl::CommandBufferRef buffer = gfx.GetCommandBuffer();
    size_t start = buffer->Record().size();
    // The first argument is the colour surface, yet the copy is expected to read the depth texture
    // bound alongside it.
    gfx.ResolveDepthIntoTexture(color, copy);
    std::vector<std::string> lines = RecordLinesSince(buffer, start);
    EXPECT_EQ(1, CountRecordLines(lines, "copyFromTexture:" + ToMetal(depth)->texture->Name() + " sourceSlice:0 sourceLevel:0 toTexture:" +
                                             ToMetal(copy)->texture->Name() + " destinationSlice:0 destinationLevel:0 size:16 x 16"))
        << JoinRecordLines(lines);
    // A Metal command buffer has one encoder open at a time, so the render encoder must end before
    // the blit can be encoded.
    EXPECT_FALSE(gfx.IsRenderPassOpen());

    // Mipmaps only for a surface made with them.
    start = buffer->Record().size();
    // Three calls but a single recorded line: the surface without the flag and the null pointer
    // are both passed over.
    gfx.GenerateMips(color);
    gfx.GenerateMips(mipmapped);
    gfx.GenerateMips(nullptr);
    lines = RecordLinesSince(buffer, start);
    EXPECT_EQ(1, CountRecordLines(lines, "generateMipmapsForTexture:")) << JoinRecordLines(lines);
    EXPECT_EQ(1, CountRecordLines(lines, "generateMipmapsForTexture:" + ToMetal(mipmapped)->texture->Name())) << JoinRecordLines(lines);

    // The next pass opens on the same targets.
    gfx.EnsureRenderPass();
    // Closing the pass for blit work must not lose the bound targets; drawing can go on without
    // setting them again.
    EXPECT_EQ(ToMetal(color)->texture, gfx.GetRenderPassDescriptor()->PeekColorAttachment(0)->texture);
    // The surfaces must no longer be bound when the loop below destroys them.
    gfx.SetRenderTargets(shell.BackBufferSetup());
    for (RenderSurfaceBase* surface : {color, depth, copy, mipmapped})
        gfx.DestroyRenderSurface(surface);
    shell.Present();
    shell.WaitIdle();
    EXPECT_TRUE(shell.device->ValidationFailures().empty()) << JoinRecordLines(shell.device->ValidationFailures());
}

// ---- Dynamic resolution --------------------------------------------------------------------------

TEST(MetalSurfaces, ADynamicallyScaledSurfaceGetsTexturesOfTheScaledSizeAndKeepsItsCreatedSize)
{
    MetalTestShell shell;
    GfxDeviceMetal& gfx = *shell.gfx;
    DynamicScaleManager& scale = GetDynamicScaleManager();
    // The odd width shows the rounding: 101 * 0.5 = 50.5 is expected to give 51, while 40 gives
    // exactly 20.
    RenderSurfaceBase* color = gfx.CreateRenderColorSurface(gfx.CreateTextureID(), 101, 40, 1, 1, 2, 7, kSurfaceDynamicScale);
    RenderSurfaceBase* depth = gfx.CreateRenderDepthSurface(TextureID(), 101, 40, 1, 1, 2, 2, kSurfaceDynamicScale);
    RenderSurfaceBase* plain = gfx.CreateRenderColorSurface(gfx.CreateTextureID(), 101, 40, 1, 1, 2, 7, 0);
    ASSERT_NE(nullptr, ToMetal(color)->texture);
    // Noted now because scaling replaces the texture, and the new one has to have the same format.
    const mtl::PixelFormat format = ToMetal(color)->texture->Format();

    (void)scale.SetScale(0.5f, 0.5f);
    for (RenderSurfaceBase* surface : {color, depth})
        gfx.ScaleRenderSurface(surface, 0.5f, 0.5f);  // what the set's surfaces get (again: no change)
    // The surface's own size stays as created and only its textures shrink. Later scales can thus
    // start from 101; going back from 51 would give 102.
    EXPECT_EQ(101, color->width);
    EXPECT_EQ(40, color->height);
    ASSERT_NE(nullptr, ToMetal(color)->texture);
    EXPECT_EQ(51, ToMetal(color)->texture->Width());
    EXPECT_EQ(20, ToMetal(color)->texture->Height());
    EXPECT_EQ(format, ToMetal(color)->texture->Format());
    ASSERT_NE(nullptr, ToMetal(depth)->texture);
    EXPECT_EQ(51, ToMetal(depth)->texture->Width());
    ASSERT_NE(nullptr, ToMetal(depth)->resolveOrStencil) << "the stencil of a depth-stencil surface is made again too";
    EXPECT_EQ(20, ToMetal(depth)->resolveOrStencil->Height());
    EXPECT_EQ(101, ToMetal(plain)->texture->Width()) << "a surface without the flag keeps its textures";
    // The surface's id samples the new texture.
    const TextureMetal* record = FindTextureMetal(color->textureID);
    ASSERT_NE(nullptr, record);
    EXPECT_EQ(ToMetal(color)->texture, record->texture);

    // Bound, the pass draws into the scaled textures over their whole size.
    gfx.SetRenderTargets(ColorDepthSetup(color, depth));
    const float red[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    gfx.Clear(7, red, 1.0f, 0);
    // The viewport must follow the texture, 51 x 20, and not the surface's nominal 101 x 40, which
    // would reach beyond the attachment.
    const RectInt viewport = gfx.GetViewport();
    EXPECT_EQ(0, viewport.x);
    EXPECT_EQ(0, viewport.y);
    EXPECT_EQ(51, viewport.width);
    EXPECT_EQ(20, viewport.height);
    const mtl::CommandBufferRef buffer = gfx.GetCommandBuffer();
    const std::vector<std::string> lines = RecordLinesSince(buffer, 0);
    EXPECT_EQ(1, CountRecordLines(lines, "[colour attachment 0 " + ToMetal(color)->texture->Name())) << JoinRecordLines(lines);
    // Keeps a reference so that the drawn texture can still be read after the targets have changed
    // and the frame has been presented.
    const mtl::TextureRef scaled = ToMetal(color)->texture;
    gfx.SetRenderTargets(shell.BackBufferSetup());
    shell.Present();
    shell.WaitIdle();
    // The last texel of a 51 x 20 texture, since columns run from 0 to 50 and rows from 0 to 19.
    EXPECT_EQ((std::vector<uint8_t>{255, 0, 0, 255}), scaled->PixelBytes(50, 19)) << "the clear reached the scaled texture's far corner";

    (void)scale.SetScale(1.0f, 1.0f);
    for (RenderSurfaceBase* surface : {color, depth})
        gfx.ScaleRenderSurface(surface, 1.0f, 1.0f);
    EXPECT_EQ(101, ToMetal(color)->texture->Width());
    EXPECT_TRUE(shell.device->ValidationFailures().empty()) << JoinRecordLines(shell.device->ValidationFailures());
    gfx.DestroyRenderSurface(color);
    gfx.DestroyRenderSurface(depth);
    gfx.DestroyRenderSurface(plain);
}
