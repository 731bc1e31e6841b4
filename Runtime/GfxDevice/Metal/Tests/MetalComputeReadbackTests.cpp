/*
 * Runs the Metal graphics device through its public calls and checks what each call leaves behind:
 * bound buffers, render pass state, console messages and the text record of a command buffer.
 * Tests build a MetalTestShell, whose device is the one under test, and many end by presenting,
 * waiting until idle and expecting an empty list of validation failures. Graphics caps, services,
 * the plug-in registry, the blit records and the g_ variables outlive a single test, so tests that
 * touch them save, reset or rebuild what they depend on. A command buffer reference is usually
 * taken before the work under test, because its record is what gets compared afterwards.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/ComputeResources.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/Metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/Metal/MetalBuffers.h"
#include "Runtime/GfxDevice/Metal/MetalCompute.h"
#include "Runtime/GfxDevice/Metal/MetalGpuProgram.h"
#include "Runtime/GfxDevice/Metal/Tests/MetalTestShell.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
    const char* const kKernel = "kernel void computeMain(device uint* out [[buffer(0)]], uint id [[thread_position_in_grid]]) { out[id] = id; }\n";

    // Lays out a compute program as the device takes it: the kernel source, then the three
    // threadgroup sizes as 32-bit words, x first. The blob is therefore 12 bytes longer than its
    // source, with no terminator between the two.
    std::vector<uint8_t> KernelBlob(const std::string& source, uint32_t x, uint32_t y, uint32_t z)
    {
        std::vector<uint8_t> blob(source.begin(), source.end());
        // Each word goes out lowest byte first, whatever the byte order of the host: 64 becomes 40
        // 00 00 00 in hex.
        for (uint32_t word : {x, y, z})
            for (int i = 0; i < 4; ++i)
                blob.push_back((uint8_t)(word >> (8 * i)));
        return blob;
    }

    // The buffer gets a compute buffer ID of its own, because random write targets, compute
    // outputs and indirect arguments are all named by ID rather than by pointer. The caller owns
    // the result and gives it back with DeleteBuffer while the device still exists.
    BufferMetal* MakeComputeBuffer(GfxDeviceMetal& gfx, size_t size)
    {
        GfxBufferDesc desc;
        desc.size = size;
        desc.target = kGfxBufferTargetStructured | 0x10;
        desc.computeBufferID = gfx.CreateComputeBufferID();
        return static_cast<BufferMetal*>(gfx.CreateBuffer(desc, nullptr, 0));
    }
}

// ---- Compute ------------------------------------------------------------------------------------

TEST(MetalCompute, RandomWriteTargetsKeepTheirIndexRange)
{
    MetalTestShell shell;
    GfxDeviceMetal& gfx = *shell.gfx;
    EXPECT_FALSE(gfx.HasActiveRandomWriteTarget());
    TextureID texture;
    texture.id = 5;
    // These are the nearest indices on either side of the accepted range; index 7 is accepted
    // further down. A refused call must leave no target active, or later draws would try to bind
    // it.
    for (int bad : {8, -1})
    {
        MetalConsoleCapture console;
        gfx.SetRandomWriteTargetTexture(bad, texture);
        ComputeBufferID buffer;
        buffer.id = 3;
        gfx.SetRandomWriteTargetBuffer(bad, buffer);
        EXPECT_TRUE(console.Has("Random write target index out of bounds")) << bad;
        EXPECT_FALSE(gfx.HasActiveRandomWriteTarget()) << bad;
    }
    // A buffer target is bound for the fragment stage before each draw, marked as written.
    BufferMetal* target = MakeComputeBuffer(gfx, 64);
    gfx.SetRenderTargets(shell.BackBufferSetup());
    gfx.EnsureRenderPass();
    // Setting the target only records it. The binding is checked after BeforeDrawCall, which needs
    // the render pass opened just above.
    gfx.SetRandomWriteTargetBuffer(1, target->GetDesc().computeBufferID);
    gfx.BeforeDrawCall();
    // Stage 2 is the fragment stage, and slot 1 is the index given to SetRandomWriteTargetBuffer.
    EXPECT_EQ(target->GetRegion().buffer.get(), gfx.GetBoundBuffer(2, 1));
    // The writer stamp ties the buffer to the command buffer whose draw may write it, so it has to
    // be the current one and not merely non-null.
    EXPECT_EQ(gfx.GetCommandBuffer(), target->lastGpuWriter);
    // The target is cleared before its buffer is deleted, so that no later draw is prepared from
    // the ID of a deleted buffer.
    gfx.ClearRandomWriteTargets();
    gfx.DeleteBuffer(target);

    gfx.SetRandomWriteTargetTexture(7, texture);
    EXPECT_TRUE(gfx.HasActiveRandomWriteTarget());
    EXPECT_EQ(7, gfx.GetHighestRandomWriteIndex());
    // The highest index is a maximum over the active targets, not the last one set: after 7 and
    // then 0 it is still 7.
    gfx.SetRandomWriteTargetTexture(0, texture);
    EXPECT_EQ(7, gfx.GetHighestRandomWriteIndex());
    gfx.ClearRandomWriteTargets();
    EXPECT_FALSE(gfx.HasActiveRandomWriteTarget());
}

// Goes through the ways program creation can end: an oversized threadgroup only warns, while a
// missing entry point, a short blob and absent compute support each give a null program. Each
// block has its own console capture where a message is expected, so one case's text can't satisfy
// another.
TEST(MetalCompute, ProgramCreationChecksTheBlobTheEntryPointAndTheThreadgroup)
{
    MetalTestShell shell;
    GfxDeviceMetal& gfx = *shell.gfx;
    {
        MetalConsoleCapture console;
        // 32 * 32 * 2 = 2048 threads, twice the 1024 named in the message. The program is still
        // made and keeps its sizes, so the limit is reported but not enforced at creation.
        const std::vector<uint8_t> blob = KernelBlob(kKernel, 32, 32, 2);
        ComputeProgramHandle* program = gfx.CreateComputeProgram(blob.data(), blob.size(), "Big");
        ASSERT_NE(nullptr, program);
        EXPECT_TRUE(console.Has("Metal: Compute shader (Big) has 2048 threads in a threadgroup which is more than the supported max of 1024 in this device\n"))
            << MetalConsoleCapture::Text();
        EXPECT_EQ(32u, ToMetal(program)->threadsX);
        EXPECT_EQ(2u, ToMetal(program)->threadsZ);
        EXPECT_EQ(1u, gfx.GetComputePipelineCount());
        // Destroying takes the pointer by reference and nulls it, and the pipeline goes with the
        // program, which brings the count back to 0.
        gfx.DestroyComputeProgram(program);
        EXPECT_EQ(nullptr, program);
        EXPECT_EQ(0u, gfx.GetComputePipelineCount());
    }
    {
        MetalConsoleCapture console;
        // The source is valid and so are its sizes, but the function isn't called computeMain. The
        // failure must therefore come from the entry point lookup and not from an earlier check.
        const std::vector<uint8_t> blob = KernelBlob("kernel void other(device uint* out [[buffer(0)]]) { out[0] = 1; }\n", 8, 8, 1);
        EXPECT_EQ(nullptr, gfx.CreateComputeProgram(blob.data(), blob.size(), nullptr));
        EXPECT_TRUE(console.Has("Metal: Failed to get shader entry point\n")) << MetalConsoleCapture::Text();
    }
    {
        // A blob too short for its threadgroup words is refused before anything is read.
        MetalConsoleCapture console;
        // Three words need 12 bytes, so 11 is the longest blob that can't hold them. Subtracting
        // 12 from an unsigned size of 11 would wrap round, which is why the length has to be
        // checked first.
        const uint8_t tiny[11] = {};
        EXPECT_EQ(nullptr, gfx.CreateComputeProgram(tiny, sizeof(tiny), nullptr));
        EXPECT_TRUE(console.Has("Metal: Failed to create compute library\n")) << MetalConsoleCapture::Text();
    }
    {
        // Without compute support no program is made.
        const uint32_t caps = GetGraphicsCaps().shaderCaps;
        // The caps are shared by the whole process, so the old word is saved and put back. The
        // check in between is an EXPECT, which lets the restoring line run even when it fails; an
        // ASSERT would leave later tests without compute.
        GetGraphicsCaps().shaderCaps = caps & ~0x4000u;
        const std::vector<uint8_t> blob = KernelBlob(kKernel, 8, 8, 1);
        EXPECT_EQ(nullptr, gfx.CreateComputeProgram(blob.data(), blob.size(), nullptr));
        GetGraphicsCaps().shaderCaps = caps;
    }
}

// Follows one program through select, bind and dispatch, starting inside an open render pass.
// Metal allows one open encoder at a time on a command buffer, so the render pass has to end
// before compute work can be encoded.
TEST(MetalCompute, SelectingAProgramClosesThePassAndEachDispatchEndsTheEncoder)
{
    MetalTestShell shell;
    GfxDeviceMetal& gfx = *shell.gfx;
    const std::vector<uint8_t> blob = KernelBlob(kKernel, 64, 1, 1);
    ComputeProgramHandle* program = gfx.CreateComputeProgram(blob.data(), blob.size(), "Fill");
    ASSERT_NE(nullptr, program);
    BufferMetal* output = MakeComputeBuffer(gfx, 256);

    // Without a program nothing is bound.
    ComputeBufferResources resources;
    // The resources struct holds only pointers to these arrays, so they have to outlive each
    // UpdateComputeResources call that uses it. Bind point 0 matches buffer(0) in the kernel.
    const ComputeBufferID outputs[1] = {output->GetDesc().computeBufferID};
    const uint32_t outputBinds[1] = {0};
    resources.outputCount = 1;
    resources.outputBuffers = outputs;
    resources.outputBindPoints = outputBinds;
    // With no program selected the update must neither bind the output nor mark it as written. A
    // false mark would make a later read-back wait for work that was never encoded.
    gfx.UpdateComputeResources(resources);
    EXPECT_EQ(nullptr, gfx.GetBoundBuffer(0, 0));
    EXPECT_FALSE(output->gpuWritten);

    gfx.SetRenderTargets(shell.BackBufferSetup());
    // Opens a real pass, so that the check after SetComputeProgram shows a pass being closed
    // rather than one that was never open.
    gfx.EnsureRenderPass();
    ASSERT_TRUE(gfx.IsRenderPassOpen());
    mtl::CommandBufferRef current = gfx.GetCommandBuffer();
    gfx.SetComputeProgram(program);
    EXPECT_FALSE(gfx.IsRenderPassOpen());
    // Closing the pass doesn't submit anything: compute continues in the same command buffer,
    // which keeps it in order after the draws already encoded there.
    EXPECT_EQ(current, gfx.GetCommandBuffer());
    EXPECT_EQ(nullptr, gfx.GetComputeCommandBuffer());
    gfx.UpdateComputeResources(resources);
    // Binding an output is enough to mark it as written by this command buffer; the dispatch
    // itself hasn't happened yet.
    EXPECT_EQ(current, output->lastGpuWriter);
    EXPECT_TRUE(output->gpuWritten);
    gfx.DispatchComputeProgram(program, 4, 1, 1);
    // A second dispatch without selecting again runs on the separate compute command buffer.
    gfx.SetComputeProgram(program);
    gfx.UpdateComputeResources(resources);
    gfx.DispatchComputeProgram(program, 2, 2, 1);
    const std::vector<std::string> lines = current->Record();
    // The short prefix matches both dispatches, and both are expected in the record of the command
    // buffer taken before the first one. The longer text on the next check matches only the first
    // dispatch, with the blob's 64, 1, 1 as threadgroup size.
    EXPECT_EQ(2, CountRecordLines(lines, "dispatchThreadgroups:(")) << JoinRecordLines(lines);
    EXPECT_EQ(1, CountRecordLines(lines, "dispatchThreadgroups:(4, 1, 1) threadsPerThreadgroup:(64, 1, 1)")) << JoinRecordLines(lines);

    // A written buffer read back at once waits for the commit.
    uint32_t read[2] = {9, 9};
    // The output was last written by the current command buffer, so reading it has to submit that
    // buffer and wait. That is why nothing is pending afterwards and the device has moved on to
    // another command buffer.
    gfx.GetComputeBufferData(output, read, sizeof(read), 0);
    EXPECT_EQ(0, shell.device->PendingCommandBuffers());
    EXPECT_NE(current, gfx.GetCommandBuffer());

    gfx.DeleteBuffer(output);
    gfx.DestroyComputeProgram(program);
    // Presenting and waiting come after the deletions, so the validation list read below also
    // covers the GPU work that used the deleted objects.
    shell.Present();
    shell.WaitIdle();
    EXPECT_TRUE(shell.device->ValidationFailures().empty()) << JoinRecordLines(shell.device->ValidationFailures());
}

// Runs the same indirect dispatch with the indirect cap off and on. With it off, the device reads
// the counts itself and encodes an ordinary dispatch; with it on, the encoder is given the buffer
// and the GPU reads the counts.
TEST(MetalCompute, IndirectDispatchReadsTheArgumentsOnTheCpuOrTheGpu)
{
    MetalTestShell shell;
    GfxDeviceMetal& gfx = *shell.gfx;
    const std::vector<uint8_t> blob = KernelBlob(kKernel, 16, 1, 1);
    ComputeProgramHandle* program = gfx.CreateComputeProgram(blob.data(), blob.size(), nullptr);
    ASSERT_NE(nullptr, program);
    BufferMetal* output = MakeComputeBuffer(gfx, 64);
    BufferMetal* arguments = MakeComputeBuffer(gfx, 16);
    // The leading 0 makes a wrong offset visible: read from byte 4 the counts are (3, 2, 1), read
    // from byte 0 they would be (0, 3, 2).
    const uint32_t counts[4] = {0, 3, 2, 1};
    gfx.SetComputeBufferData(arguments, counts, sizeof(counts), 0);
    ComputeBufferResources resources;
    const ComputeBufferID outputs[1] = {output->GetDesc().computeBufferID};
    const uint32_t outputBinds[1] = {0};
    resources.outputCount = 1;
    resources.outputBuffers = outputs;
    resources.outputBindPoints = outputBinds;

    // The cap is shared state, so its real value is kept here and put back once both paths have
    // run.
    const bool indirect = GetGraphicsCaps().metal.hasIndirectDraws;
    GetGraphicsCaps().metal.hasIndirectDraws = false;
    gfx.SetComputeProgram(program);
    gfx.UpdateComputeResources(resources);
    // Taken before the dispatch, since the record examined below belongs to the command buffer
    // that was current when the work was encoded.
    mtl::CommandBufferRef current = gfx.GetCommandBuffer();
    gfx.DispatchComputeProgramIndirect(program, arguments->GetDesc().computeBufferID, 4);
    // The counts are those in the buffer at the call, whatever is written later.
    const uint32_t later[3] = {7, 7, 7};
    // Overwrites bytes 4 to 15, exactly the three counts just used. The record must still show (3,
    // 2, 1) and not (7, 7, 7).
    gfx.SetComputeBufferData(arguments, later, sizeof(later), 4);
    {
        // Three counts past the buffer dispatch nothing.
        MetalConsoleCapture console;
        gfx.SetComputeProgram(program);
        gfx.UpdateComputeResources(resources);
        // Three counts take 12 bytes, and 8 + 12 = 20 passes the end of the 16-byte buffer. Offset
        // 4 was the last one that fits.
        gfx.DispatchComputeProgramIndirect(program, arguments->GetDesc().computeBufferID, 8);
        EXPECT_TRUE(console.Has("arguments lie outside the buffer")) << MetalConsoleCapture::Text();
    }
    std::vector<std::string> lines = current->Record();
    EXPECT_EQ(1, CountRecordLines(lines, "dispatchThreadgroups:(3, 2, 1) threadsPerThreadgroup:(16, 1, 1)")) << JoinRecordLines(lines);
    // Counts every direct dispatch in the record, so a total of one also proves that the refused
    // call encoded nothing.
    EXPECT_EQ(1, CountRecordLines(lines, "dispatchThreadgroups:(")) << JoinRecordLines(lines);

    GetGraphicsCaps().metal.hasIndirectDraws = true;
    gfx.SetComputeProgram(program);
    gfx.UpdateComputeResources(resources);
    // Fetched again, because the current command buffer need not be the one whose record was
    // checked above.
    current = gfx.GetCommandBuffer();
    gfx.DispatchComputeProgramIndirect(program, arguments->GetDesc().computeBufferID, 0);
    lines = current->Record();
    EXPECT_EQ(1, CountRecordLines(lines, "indirectBufferOffset:4 threadsPerThreadgroup:(16, 1, 1)")) << JoinRecordLines(lines);
    GetGraphicsCaps().metal.hasIndirectDraws = indirect;

    gfx.DeleteBuffer(output);
    gfx.DeleteBuffer(arguments);
    gfx.DestroyComputeProgram(program);
    shell.Present();
    shell.WaitIdle();
    EXPECT_TRUE(shell.device->ValidationFailures().empty()) << JoinRecordLines(shell.device->ValidationFailures());
}

// ---- Read-back and grabs ------------------------------------------------------------------------

#include "Runtime/GfxDevice/Metal/MetalServices.h"
#include "Runtime/Graphics/Image/ImageReference.h"

namespace
{
    // Colour targets, each with a depth surface of its size and no depth format; destroyed together.
    struct Targets
    {
        // The device is held by reference, so a Targets must be declared after the shell. Locals
        // are destroyed in reverse order, which releases the surfaces while the device still
        // exists.
        explicit Targets(GfxDevice& device) : device(device) {}
        ~Targets()
        {
            for (RenderSurfaceBase* surface : made)
                device.DestroyRenderSurface(surface);
        }
        // Pushes the colour surface and then its depth surface, so colours sit at even indices and
        // each depth follows its colour. The result is the second to last entry, the colour just
        // made. Of relies on this pairing.
        RenderSurfaceBase* Color(int width, int height, int format, int flags = 0)
        {
            made.push_back(device.CreateRenderColorSurface(device.CreateTextureID(), width, height, 1, 1, 2, format, flags));
            made.push_back(device.CreateRenderDepthSurface(TextureID(), width, height, 1, 1, 2, 0, 0));
            return made[made.size() - 2];
        }
        RenderTargetSetup Of(RenderSurfaceBase* color) const
        {
            RenderTargetSetup setup;
            setup.color[0] = color;
            // Steps over the pairs to find the depth surface that belongs to the colour. After two
            // Color calls the list is c0, d0, c1, d1, and Of(c1) stops at index 2 and takes index
            // 3.
            for (size_t i = 0; i + 1 < made.size(); i += 2)
                if (made[i] == color)
                    setup.depth = made[i + 1];
            setup.colorCount = 1;
            setup.cubemapFace = -1;
            return setup;
        }
        GfxDevice& device;
        std::vector<RenderSurfaceBase*> made;
    };
    // The service hook is a plain function pointer without user data, so the count has to live in
    // a global. A test resets it before counting.
    int g_Rebinds = 0;
    void CountRebind() { ++g_Rebinds; }
}

// Clears a target, reads it back, and then tries source and destination rectangles that don't fit.
// The two are treated differently: a source outside the target is refused with a message, a
// destination outside the image is clipped and still succeeds.
TEST(MetalReadback, ReadbackImageReadsTheClearedTargetAndRefusesRectanglesOutside)
{
    MetalTestShell shell;
    GfxDeviceMetal& gfx = *shell.gfx;
    Targets targets(gfx);
    RenderSurfaceBase* target = targets.Color(16, 8, 7);  // RGBA8Unorm
    gfx.SetRenderTargets(targets.Of(target));
    const float color[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    gfx.Clear(1, color, 1.0f, 0);
    Image image(16, 8, 4);
    ASSERT_TRUE(gfx.ReadbackImage(image, 0, 0, 16, 8, 0, 0));
    // The last pixel of the last row: row 7, then 15 pixels of 4 bytes. A read that stopped short
    // in either direction would miss it.
    const uint8_t* pixel = image.GetRowPtr(7) + 15 * 4;
    // Unorm conversion rounds to nearest: 0.25 * 255 = 63.75 gives 64, 0.5 gives 127.5 and so 128,
    // 0.75 gives 191.25 and so 191.
    EXPECT_EQ(64, pixel[0]);
    EXPECT_EQ(128, pixel[1]);
    EXPECT_EQ(191, pixel[2]);
    EXPECT_EQ(255, pixel[3]);
    // The next pass loads what the clear left.
    gfx.EnsureRenderPass();
    // The read has to end the pass in the middle of a frame. If the reopened pass cleared again,
    // everything drawn before the read would be lost.
    EXPECT_EQ(mtl::kLoadActionLoad, gfx.GetRenderPassDescriptor()->PeekColorAttachment(0)->loadAction);

    struct Case
    {
        int x, y, width, height;
    };
    // The target is 16 x 8. The first case is one column too wide, the second ends at row 1 + 8 =
    // 9, and the last two start at -1, which a check of only the far edges would let through.
    for (const Case& c : {Case{0, 0, 17, 8}, Case{0, 1, 16, 8}, Case{-1, 0, 4, 4}, Case{0, -1, 4, 4}})
    {
        MetalConsoleCapture console;
        EXPECT_FALSE(gfx.ReadbackImage(image, c.x, c.y, c.width, c.height, 0, 0)) << c.x << "," << c.y;
        EXPECT_TRUE(console.Has("Reading pixels out of bounds of the current active render texture")) << c.x << "," << c.y;
    }
    // A destination rectangle past the image is clipped to it.
    Image small(4, 4, 4);
    // Starts the image from zeros, so a pixel the read didn't touch can be told from one it wrote.
    std::memset(small.GetImageData(), 0, (size_t)small.GetRowBytes() * 4);
    // Placed at (2, 2) in a 4 x 4 image, only 2 x 2 of the 8 x 8 pixels fit. Pixel (3, 3) gets the
    // clear's red of 64, while (1, 1) lies before the rectangle and stays 0.
    EXPECT_TRUE(gfx.ReadbackImage(small, 0, 0, 8, 8, 2, 2));
    EXPECT_EQ(64, small.GetRowPtr(3)[3 * 4]);
    EXPECT_EQ(0, small.GetRowPtr(1)[1 * 4]);

    // Moves the device off the surfaces that Targets is about to destroy; its destructor runs at
    // the end of this scope.
    gfx.SetRenderTargets(shell.BackBufferSetup());
    shell.Present();
    shell.WaitIdle();
    EXPECT_TRUE(shell.device->ValidationFailures().empty()) << JoinRecordLines(shell.device->ValidationFailures());
}

// Writes known bytes straight into the drawable's last row and reads them back as row 0, which
// shows both the vertical flip and the swap from BGRA to RGBA. The same drawable is then marked
// framebuffer-only, and finally read through CaptureScreenshot.
TEST(MetalReadback, TheBackBufferReadsBottomUpAndARestrictedOneIsRefused)
{
    MetalTestShell shell;
    GfxDeviceMetal& gfx = *shell.gfx;
    gfx.SetRenderTargets(shell.BackBufferSetup());
    gfx.EnsureRenderPass();
    mtl::TextureRef texture = ToMetal(shell.color)->texture;
    ASSERT_NE(nullptr, texture);
    const int height = texture->Height();
    shell.Present();
    shell.WaitIdle();
    gfx.SetRenderTargets(shell.BackBufferSetup());
    gfx.EnsureRenderPass();
    // Fetched again after the present, since the new frame's back buffer may be a different
    // drawable from the one measured above.
    texture = ToMetal(shell.color)->texture;
    // The shell's drawables are framebuffer-only unless told otherwise.
    texture->SetFramebufferOnly(false);
    // The layer's last row holds a marker (BGRA bytes).
    Image row(1, 1, 4);
    // A first read ends the frame's clearing pass; what is written then stays.
    ASSERT_TRUE(gfx.ReadbackImage(row, 0, 0, 1, 1, 0, 0));
    std::vector<uint8_t> stored = texture->CopyImage(0, 0);
    // Byte offset of the last row's first pixel: the rows before it, each width * 4 bytes. Adding
    // (width - 1) * 4 reaches the last pixel of the same row.
    const size_t last = (size_t)(height - 1) * (size_t)texture->Width() * 4;
    const uint8_t marker[4] = {10, 20, 30, 255};
    const uint8_t endMarker[4] = {40, 50, 60, 255};
    const int width = texture->Width();
    std::memcpy(stored.data() + last, marker, 4);
    std::memcpy(stored.data() + last + (size_t)(width - 1) * 4, endMarker, 4);
    // The whole level is copied out, changed in two places and written back, so the other pixels
    // keep what the clearing pass left.
    texture->WriteImage(0, 0, stored);
    ASSERT_TRUE(gfx.ReadbackImage(row, 0, 0, 1, 1, 0, 0));

    // Stored as blue 10, green 20, red 30, the marker comes back with red first: byte 0 is 30 and
    // byte 2 is 10.
    EXPECT_EQ(30, row.GetImageData()[0]);
    EXPECT_EQ(10, row.GetImageData()[2]);
    // The whole row at y = 0 is the layer's last row, both ends.
    Image fullRow(width, 1, 4);
    ASSERT_TRUE(gfx.ReadbackImage(fullRow, 0, 0, width, 1, 0, 0));
    EXPECT_EQ(30, fullRow.GetImageData()[0]);
    // The end marker's red is 60 and its blue 40. Seeing it at the right end rules out a read that
    // mirrors the row as well as flipping the image.
    EXPECT_EQ(60, fullRow.GetImageData()[(size_t)(width - 1) * 4]);
    EXPECT_EQ(40, fullRow.GetImageData()[(size_t)(width - 1) * 4 + 2]);

    texture->SetFramebufferOnly(true);
    // Reads twice because the message must come on each attempt, not just the first. The call
    // still returns true, so the result alone doesn't tell a caller that the pixels were
    // unavailable.
    for (int read = 0; read < 2; ++read)
    {
        MetalConsoleCapture console;
        EXPECT_TRUE(gfx.ReadbackImage(row, 0, 0, 1, 1, 0, 0));
        EXPECT_TRUE(console.Has("Metal: Cannot read pixels from restricted buffer.")) << read;
    }
    texture->SetFramebufferOnly(false);

    // A screenshot first makes the main display's surface the back buffer again.
    MetalServices services = GetMetalServices();
    services.rebindMainDisplayBackBuffer = &CountRebind;
    InstallMetalServices(services);
    g_Rebinds = 0;
    uint8_t pixels[4] = {};
    EXPECT_TRUE(gfx.CaptureScreenshot(0, 0, 1, 1, pixels));
    EXPECT_EQ(1, g_Rebinds);
    // The marker is still in the drawable, so the screenshot's first byte is its red of 30, in the
    // same order and from the same bottom row as ReadbackImage.
    EXPECT_EQ(30, pixels[0]);
    EXPECT_NE(nullptr, gfx.GetCommandBuffer());
    shell.Present();
    shell.WaitIdle();
    EXPECT_TRUE(shell.device->ValidationFailures().empty()) << JoinRecordLines(shell.device->ValidationFailures());
}

// Reads a small surface of each listed render texture format and checks which image format the
// result has. Pixel values are not compared, so the surfaces are never cleared.
TEST(MetalReadback, PixelsKeepTheFormatOfTheirTexture)
{
    MetalTestShell shell;
    GfxDeviceMetal& gfx = *shell.gfx;
    struct Case
    {
        int renderTextureFormat;
        int textureFormat;
    };
    Targets targets(gfx);
    for (const Case& c : {Case{2, 17}, Case{7, 4}, Case{11, 20}, Case{0, 14}})
    {
        RenderSurfaceBase* target = targets.Color(4, 4, c.renderTextureFormat);
        gfx.SetRenderTargets(targets.Of(target));
        Image pixels = gfx.ReadPixelsFromSurface(target, 0, 0, 4, 4);
        EXPECT_EQ(c.textureFormat, pixels.GetFormat()) << c.renderTextureFormat;
        // Each surface lives until the end of the test, so the back buffer is made current again
        // before the next one is created and before Targets destroys them all.
        gfx.SetRenderTargets(shell.BackBufferSetup());
    }
    EXPECT_TRUE(shell.device->ValidationFailures().empty()) << JoinRecordLines(shell.device->ValidationFailures());
}

// Grabs one source into two destinations. With matching formats the copy is encoded on the GPU in
// the current command buffer; with different formats the pixels are read and converted by the CPU.
// A memoryless source has no stored pixels to grab and is refused.
TEST(MetalReadback, GrabsBlitOnTheGpuOrConvertToTheDestinationFormat)
{
    MetalTestShell shell;
    GfxDeviceMetal& gfx = *shell.gfx;
    Targets targets(gfx);
    RenderSurfaceBase* source = targets.Color(8, 8, 7);
    RenderSurfaceBase* same = targets.Color(8, 8, 7);
    RenderSurfaceBase* half = targets.Color(4, 4, 2);
    gfx.SetRenderTargets(targets.Of(source));
    const float color[4] = {1.0f, 0.5f, 0.0f, 1.0f};
    gfx.Clear(1, color, 1.0f, 0);
    mtl::CommandBufferRef current = gfx.GetCommandBuffer();
    gfx.GrabIntoRenderTexture(same, nullptr, 0, 0, 8, 8);
    EXPECT_EQ(current, gfx.GetCommandBuffer());  // no CPU read: nothing was submitted
    std::vector<std::string> lines = current->Record();
    EXPECT_EQ(1, CountRecordLines(lines, "copyFromTexture")) << JoinRecordLines(lines);
    gfx.EnsureRenderPass();
    // The copy had to close the source's pass, so the pass opened next must load, or the clear
    // would be repeated over the source's contents.
    EXPECT_EQ(mtl::kLoadActionLoad, gfx.GetRenderPassDescriptor()->PeekColorAttachment(0)->loadAction);

    // Into RGBA16Float by CPU: half floats of the cleared colour.
    gfx.GrabIntoRenderTexture(half, nullptr, 2, 2, 4, 4);
    // Waits before looking into the texture from the CPU, so that any GPU work touching it has
    // finished.
    shell.WaitIdle();
    const std::vector<uint8_t> bytes = ToMetal(half)->texture->PixelBytes(1, 1);
    // Four channels of two bytes each. Halves are stored low byte first, so each pair is joined as
    // first byte | second byte << 8.
    ASSERT_EQ(8u, bytes.size());
    // A half keeps its exponent above ten fraction bits with a bias of 15, so 1.0 is 15 << 10 =
    // 0x3C00.
    EXPECT_EQ(0x3C00, bytes[0] | bytes[1] << 8);  // 1.0
    EXPECT_EQ(0x0000, bytes[4] | bytes[5] << 8);  // 0.0
    EXPECT_EQ(0x3C00, bytes[6] | bytes[7] << 8);  // alpha 1.0

    RenderSurfaceBase* memoryless = targets.Color(8, 8, 7);
    // The flag is set by hand on a surface created with ordinary storage. It is taken off again
    // below, so the surface is destroyed with the flags it was created with.
    memoryless->flags |= kSurfaceMemoryless;
    gfx.SetRenderTargets(targets.Of(memoryless));
    {
        MetalConsoleCapture console;
        gfx.GrabIntoRenderTexture(same, nullptr, 0, 0, 8, 8);
        EXPECT_TRUE(console.Has("Metal: Cannot grab pixels into RenderTexture from memoryless texture.")) << MetalConsoleCapture::Text();
    }
    memoryless->flags &= ~kSurfaceMemoryless;

    gfx.SetRenderTargets(shell.BackBufferSetup());
    shell.Present();
    shell.WaitIdle();
    EXPECT_TRUE(shell.device->ValidationFailures().empty()) << JoinRecordLines(shell.device->ValidationFailures());
}

// ---- Debug names, native handles, the plug-in interface and texture update ----------------------

#include "Runtime/GfxDevice/Metal/MetalPluginInterface.h"

// Covers labels, lookups of native objects by ID, and what handing out a buffer pointer does to
// the buffer. An unknown ID is tolerated throughout: naming it does nothing and asking for its
// pointer gives null.
TEST(MetalDebugNames, SurfacesAndTexturesAreLabelledAndBufferPointersStampTheBuffer)
{
    MetalTestShell shell;
    GfxDeviceMetal& gfx = *shell.gfx;
    // Four samples, so the surface carries a second texture for the resolve. Naming it labels
    // both, with a suffix telling them apart.
    RenderSurfaceBase* color = gfx.CreateRenderColorSurface(gfx.CreateTextureID(), 16, 16, 4, 1, 2, 7, 0);
    ASSERT_NE(nullptr, ToMetal(color)->resolveOrStencil);
    gfx.SetRenderSurfaceName(color, "rt");
    EXPECT_EQ("rt MSAA", ToMetal(color)->texture->Label());
    EXPECT_EQ("rt MSAA resolved", ToMetal(color)->resolveOrStencil->Label());
    TextureID unknown;
    unknown.id = 0xFFFF0;
    gfx.SetTextureName(unknown, "nothing");
    EXPECT_EQ(nullptr, gfx.GetNativeTexturePointer(unknown));

    // A registered native texture answers as itself and takes the texture's label.
    mtl::TextureDescriptor descriptor = mtl::TextureDescriptor::Texture2D(mtl::kPixelFormatRGBA8Unorm, 4, 4);
    mtl::TextureRef native = shell.device->NewTexture(descriptor);
    ASSERT_NE(nullptr, native);
    const TextureID id = gfx.CreateTextureID();
    // Registration takes the bare pointer, so the local reference keeps the texture alive while
    // the ID is in use. The ID is unregistered before that reference goes out of scope.
    gfx.RegisterNativeTexture(id, (intptr_t)native.get());
    EXPECT_EQ(native.get(), gfx.GetNativeTexturePointer(id));
    gfx.SetTextureName(id, "plain");
    EXPECT_EQ("plain", native->Label());
    gfx.UnregisterNativeTexture(id);
    EXPECT_EQ(nullptr, gfx.GetNativeTexturePointer(id));
    EXPECT_EQ(GetMetalDevice().get(), gfx.GetNativeGfxDevice());

    // A buffer handed to a plug-in is in use this frame: its next write moves it.
    GfxBufferDesc desc;
    desc.size = 64;
    desc.target = kGfxBufferTargetVertex;
    desc.usage = 1;
    BufferMetal* buffer = static_cast<BufferMetal*>(gfx.CreateBuffer(desc, nullptr, 0));
    EXPECT_EQ(nullptr, gfx.GetNativeBufferPointer(nullptr));
    void* first = gfx.GetNativeBufferPointer(buffer);
    EXPECT_EQ(buffer->GetRegion().buffer.get(), first);
    // GetNativeBufferPointer has marked the buffer as used by the GPU, so this write must go to
    // fresh storage instead of changing bytes the plug-in's commands may still read.
    ASSERT_NE(nullptr, gfx.BeginBufferWrite(buffer, 0, 16));
    EXPECT_TRUE(buffer->WasRelocated());
    gfx.EndBufferWrite(buffer, 16);
    gfx.DeleteBuffer(buffer);
    gfx.DestroyRenderSurface(color);
    EXPECT_TRUE(shell.device->ValidationFailures().empty()) << JoinRecordLines(shell.device->ValidationFailures());
}

// Fetches the plug-in function table from the registry and checks its answers against the device's
// own state at the start of a frame, inside a pass, outside a pass, and for single-sample and
// depth surfaces.
TEST(MetalPluginInterface, BothGuidsAnswerTheTableOfTheDevicesObjects)
{
    MetalTestShell shell;
    GfxDeviceMetal& gfx = *shell.gfx;
    // Rebuilds the registry from nothing, so the lookups below can find only what
    // RegisterMetalPluginInterface puts there.
    DestroyPluginInterfaceRegistry();
    CreatePluginInterfaceRegistry();
    RegisterMetalPluginInterface();
    const PluginInterfaces* registry = GetPluginInterfaces();
    ASSERT_NE(nullptr, registry);
    const auto* first = reinterpret_cast<const MetalPluginInterface*>(registry->FindInterface(&kMetalPluginInterfaceGUID));
    const auto* second = reinterpret_cast<const MetalPluginInterface*>(registry->FindInterface(&kMetalPluginInterfaceGUID2));
    ASSERT_NE(nullptr, first);
    ASSERT_NE(nullptr, second);
    // Each GUID has its own table, and the bytes match, so a plug-in gets the same functions
    // whichever GUID it asks with.
    EXPECT_NE(first, second);
    EXPECT_EQ(0, std::memcmp(first, second, sizeof(MetalPluginInterface)));
    const MetalPluginInterface& metal = *first;
    mtl::AutoreleasePool pool;
    EXPECT_EQ(GetMetalDevice().get(), metal.MetalDevice());
    EXPECT_NE(nullptr, metal.MetalBundle());

    // At the frame's start the back buffer's texture is the drawable the next pass uses.
    shell.Present();
    // Counted after the present and before the first request of the new frame, so the difference
    // taken later covers this frame alone.
    const int taken = shell.layer.DrawablesTaken();
    RenderSurfaceBase* backBuffer = shell.color;
    void* drawable = metal.TextureFromRenderBuffer(backBuffer);
    ASSERT_NE(nullptr, drawable);
    // Asking again must return the drawable already taken. A second one would leave the plug-in
    // drawing into an image that isn't the one the pass uses.
    EXPECT_EQ(drawable, metal.TextureFromRenderBuffer(backBuffer));
    gfx.SetRenderTargets(shell.BackBufferSetup());
    gfx.EnsureRenderPass();
    EXPECT_EQ(drawable, gfx.GetRenderPassDescriptor()->PeekColorAttachment(0)->texture.get());
    EXPECT_EQ(taken + 1, shell.layer.DrawablesTaken());  // one drawable for the entry and the pass
    EXPECT_EQ(gfx.GetRenderEncoder().get(), metal.CurrentCommandEncoder());
    EXPECT_EQ(gfx.GetCommandBuffer().get(), metal.CurrentCommandBuffer());
    auto* copy = static_cast<mtl::RenderPassDescriptor*>(metal.CurrentRenderPassDescriptor());
    ASSERT_NE(nullptr, copy);
    // The plug-in receives a copy with the same attachments, so changes it makes to the copy don't
    // reach the descriptor the device keeps using.
    EXPECT_NE(gfx.GetRenderPassDescriptor().get(), copy);
    EXPECT_EQ(drawable, copy->PeekColorAttachment(0)->texture.get());
    metal.EndCurrentCommandEncoder();
    EXPECT_FALSE(gfx.IsRenderPassOpen());
    // Outside a pass there is no encoder and ending it does nothing.
    EXPECT_EQ(nullptr, metal.CurrentCommandEncoder());
    metal.EndCurrentCommandEncoder();
    EXPECT_EQ(nullptr, metal.CurrentRenderPassDescriptor());

    RenderSurfaceBase* single = gfx.CreateRenderColorSurface(gfx.CreateTextureID(), 8, 8, 1, 1, 2, 7, 0);
    EXPECT_EQ(ToMetal(single)->texture.get(), metal.TextureFromRenderBuffer(single));
    EXPECT_EQ(nullptr, metal.ResolvedTextureFromRenderBuffer(single));
    // A single-sample colour surface has neither a resolve texture nor a stencil texture, and both
    // questions answer null instead of falling back to the main texture.
    EXPECT_EQ(nullptr, metal.StencilTextureFromRenderBuffer(single));
    EXPECT_EQ(single, metal.RenderSurfaceFromHandle(single));
    RenderSurfaceBase* depth = gfx.CreateRenderDepthSurface(TextureID(), 8, 8, 1, 1, 2, 2, 0);  // depth with stencil
    void* stencil = metal.StencilTextureFromRenderBuffer(depth);
    ASSERT_NE(nullptr, stencil);
    EXPECT_EQ(mtl::kPixelFormatStencil8, static_cast<mtl::Texture*>(stencil)->Format());
    EXPECT_EQ(nullptr, metal.ResolvedTextureFromRenderBuffer(depth));
    gfx.DestroyRenderSurface(single);
    gfx.DestroyRenderSurface(depth);
    shell.Present();
    shell.WaitIdle();
    EXPECT_TRUE(shell.device->ValidationFailures().empty()) << JoinRecordLines(shell.device->ValidationFailures());
}

namespace
{
    // These globals are how the callback and the test talk: the test chooses whether pixels are
    // supplied, and the callback logs the events and the parameters it saw.
    std::vector<int> g_UpdateEvents;
    std::vector<uint8_t> g_UpdatePixels;
    PluginTextureUpdateParams g_UpdateSeen;
    bool g_UpdateSupplies = false;
    void RecordTextureUpdate(int event, void* data)
    {
        g_UpdateEvents.push_back(event);
        auto& params = *static_cast<PluginTextureUpdateParams*>(data);
        if (event == 7)
        {
            // Copied before any data pointer is set, so the test sees the parameters just as the
            // device filled them in.
            g_UpdateSeen = params;
            if (g_UpdateSupplies)
            {
                // The pixels live in a global because the device reads params.data after this
                // callback has returned; a local array would be gone by then. For a 4 x 2 texture
                // at 4 bytes per pixel this makes 32 bytes, numbered 1 to 32.
                g_UpdatePixels.assign((size_t)params.width * params.height * params.bytesPerPixel, 0);
                for (size_t i = 0; i < g_UpdatePixels.size(); ++i)
                    g_UpdatePixels[i] = (uint8_t)(i + 1);
                params.data = g_UpdatePixels.data();
            }
        }
    }
}

// Issues the update three times: for an unknown texture, which must not call the plug-in at all,
// then with the plug-in leaving the data empty, then with it supplying pixels. The size and format
// come from the registered texture, not from the caller's parameters.
TEST(MetalPluginInterface, TextureUpdatesAskThePluginForTheWholeFirstLevel)
{
    MetalTestShell shell;
    GfxDeviceMetal& gfx = *shell.gfx;
    mtl::TextureDescriptor descriptor = mtl::TextureDescriptor::Texture2D(mtl::kPixelFormatRGBA8Unorm, 4, 2);
    mtl::TextureRef texture = shell.device->NewTexture(descriptor);
    const TextureID id = gfx.CreateTextureID();
    gfx.RegisterNativeTexture(id, (intptr_t)texture.get());
    PluginTextureUpdateParams params{};
    params.textureID = 0xFFFF1;
    g_UpdateEvents.clear();
    gfx.IssuePluginTextureUpdate(&RecordTextureUpdate, params);
    EXPECT_TRUE(g_UpdateEvents.empty());

    params.textureID = id.id;
    params.width = 64;  // what the plug-in assumed: replaced by the texture's size
    g_UpdateSupplies = false;
    gfx.IssuePluginTextureUpdate(&RecordTextureUpdate, params);
    // Event 8 follows event 7 even when no pixels were supplied, so a plug-in can release in 8
    // whatever it set up in 7.
    EXPECT_EQ((std::vector<int>{7, 8}), g_UpdateEvents);
    EXPECT_EQ(4u, g_UpdateSeen.format);
    EXPECT_EQ(4u, g_UpdateSeen.width);
    EXPECT_EQ(2u, g_UpdateSeen.height);
    EXPECT_EQ(4u, g_UpdateSeen.bytesPerPixel);
    // Without data nothing is uploaded, so the texture still reads 0 here. That makes the 29 read
    // from the same pixel below proof of an upload.
    EXPECT_EQ(0, texture->ReadRGBA8(3, 1)[0]);

    g_UpdateEvents.clear();
    g_UpdateSupplies = true;
    gfx.IssuePluginTextureUpdate(&RecordTextureUpdate, params);
    EXPECT_EQ((std::vector<int>{7, 8}), g_UpdateEvents);
    EXPECT_EQ(1, texture->ReadRGBA8(0, 0)[0]);
    EXPECT_EQ(29, texture->ReadRGBA8(3, 1)[0]);  // the last pixel: byte 28 of 32
    gfx.UnregisterNativeTexture(id);
    EXPECT_TRUE(shell.device->ValidationFailures().empty()) << JoinRecordLines(shell.device->ValidationFailures());
}

// ---- Resolves, copies and the final blit ----------------------------------------------------------

namespace
{
    struct NativeTexture
    {
        // Creates a texture and registers it under a new ID, so copy calls that take IDs can find
        // it. Render target usage is always added to the caller's usage, because some copies are
        // done by drawing into the destination.
        NativeTexture(MetalTestShell& shell, mtl::PixelFormat format, int width, int height, int levels = 1, mtl::TextureType type = mtl::kTextureType2D,
                      int slices = 1, uint32_t usage = mtl::kTextureUsageShaderRead)
            : gfx(*shell.gfx)
        {
            mtl::TextureDescriptor descriptor = mtl::TextureDescriptor::Texture2D(format, width, height);
            descriptor.mipmapLevelCount = levels;
            descriptor.type = type;
            descriptor.arrayLength = slices;
            descriptor.usage = usage | mtl::kTextureUsageRenderTarget;
            texture = shell.device->NewTexture(descriptor);
            id = gfx.CreateTextureID();
            gfx.RegisterNativeTexture(id, (intptr_t)texture.get());
        }
        // The body runs before the members are destroyed, so the ID is taken out of use while the
        // texture still exists. The device is held by reference and must outlive this object.
        ~NativeTexture() { gfx.UnregisterNativeTexture(id); }
        GfxDeviceMetal& gfx;
        mtl::TextureRef texture;
        TextureID id;
    };

}

// Tries copies on two block-compressed formats. PVRTC allows only whole levels, ETC2 also allows
// rectangles, and both textures are 16 x 16 with five levels: 16, 8, 4, 2 and 1.
TEST(MetalCopies, CompressedCopiesKeepWholeBlocksAndCopiesOutsideATextureAreRefused)
{
    MetalTestShell shell;
    GfxDeviceMetal& gfx = *shell.gfx;
    NativeTexture pvrtcA(shell, mtl::kPixelFormatPVRTC_RGBA_4BPP, 16, 16, 5), pvrtcB(shell, mtl::kPixelFormatPVRTC_RGBA_4BPP, 16, 16, 5);
    NativeTexture etcA(shell, mtl::kPixelFormatETC2_RGB8, 16, 16, 5), etcB(shell, mtl::kPixelFormatETC2_RGB8, 16, 16, 5);
    ASSERT_NE(nullptr, pvrtcA.texture);
    ASSERT_NE(nullptr, etcA.texture);
    gfx.SetRenderTargets(shell.BackBufferSetup());
    gfx.EnsureRenderPass();
    {
        MetalConsoleCapture console;
        gfx.CopyTextureRegion(pvrtcA.id, 0, 0, 0, 0, 4, 4, pvrtcB.id, 0, 0, 0, 0);
        EXPECT_TRUE(console.Has("Metal: CopyTexture cannot be used with a subregion of a texture that has a PVRTC pixel format\n")) << MetalConsoleCapture::Text();
    }
    // Blit work closes the pass; the next draw opens it on the same targets.
    EXPECT_FALSE(gfx.IsRenderPassOpen());
    gfx.EnsureRenderPass();
    EXPECT_TRUE(gfx.IsRenderPassOpen());
    EXPECT_EQ(ToMetal(shell.color)->texture, gfx.GetRenderPassDescriptor()->PeekColorAttachment(0)->texture);

    mtl::CommandBufferRef buffer = gfx.GetCommandBuffer();
    // Marks the record's current length, so the checks below count only the lines added by the
    // next two copies.
    size_t start = buffer->Record().size();
    gfx.CopyTextureElementMip(pvrtcA.id, 0, 0, pvrtcB.id, 0, 0);
    // Level 3 of a 16 x 16 texture is 2 x 2 pixels, less than one 4 x 4 block. The size is raised
    // to a whole block, which is why the record shows 4 x 4.
    gfx.CopyTextureElementMip(etcA.id, 0, 3, etcB.id, 0, 3);
    std::vector<std::string> lines = RecordLinesSince(buffer, start);
    EXPECT_EQ(1, CountRecordLines(lines, "sourceLevel:0 toTexture:" + pvrtcB.texture->Name() + " destinationSlice:0 destinationLevel:0 size:16 x 16"))
        << JoinRecordLines(lines);
    EXPECT_EQ(1, CountRecordLines(lines, "sourceLevel:3 toTexture:" + etcB.texture->Name() + " destinationSlice:0 destinationLevel:3 size:4 x 4"))
        << JoinRecordLines(lines);

    // An element, mip or rectangle outside either texture copies nothing.
    start = buffer->Record().size();
    struct Case
    {
        int sourceElement, sourceMip, x, y, width, height, destinationMip;
    };
    // In order: a second element of a texture with one, level 5 where 4 is the last, a right edge
    // at 12 + 8 = 20, a negative x, and an 8 x 8 rectangle that fits the source but not the
    // destination's level 2, which is 4 x 4.
    for (const Case& c : {Case{1, 0, 0, 0, 4, 4, 0}, Case{0, 5, 0, 0, 4, 4, 0}, Case{0, 0, 12, 0, 8, 4, 0}, Case{0, 0, -4, 0, 4, 4, 0}, Case{0, 0, 0, 0, 8, 8, 2}})
    {
        MetalConsoleCapture console;
        gfx.CopyTextureRegion(etcA.id, c.sourceElement, c.sourceMip, c.x, c.y, c.width, c.height, etcB.id, 0, c.destinationMip, 0, 0);
        EXPECT_TRUE(console.Has("lies outside a texture; nothing is copied")) << c.sourceElement << " " << c.sourceMip << " " << c.x << " " << c.destinationMip;
    }
    {
        MetalConsoleCapture console;
        gfx.CopyTextureElementMip(etcA.id, 0, 7, etcB.id, 0, 0);
        EXPECT_TRUE(console.Has("lies outside a texture; nothing is copied"));
    }
    // The saved start position means something only for the command buffer it was measured on. If
    // the device has moved on to another one, its record is counted from the beginning.
    EXPECT_EQ(0, CountRecordLines(RecordLinesSince(gfx.GetCommandBuffer(), gfx.GetCommandBuffer() == buffer ? start : 0), "copyFromTexture"));
    gfx.SetRenderTargets(shell.BackBufferSetup());
    shell.Present();
    shell.WaitIdle();
    EXPECT_TRUE(shell.device->ValidationFailures().empty()) << JoinRecordLines(shell.device->ValidationFailures());
}

// Shows how the copy path is chosen when formats differ. Where MakeTextureViewPair allows a blit,
// the copy is encoded as a plain texture copy through the pair; where it doesn't, the source is
// drawn into the destination.
TEST(MetalCopies, DifferentFormatsCopyThroughAViewOrByDrawing)
{
    MetalTestShell shell;
    GfxDeviceMetal& gfx = *shell.gfx;
    NativeTexture rgba(shell, mtl::kPixelFormatRGBA8Unorm, 8, 8), bgra(shell, mtl::kPixelFormatBGRA8Unorm, 8, 8);
    NativeTexture half(shell, mtl::kPixelFormatRGBA16Float, 8, 8);
    NativeTexture integer(shell, mtl::kPixelFormatRGBA16Uint, 8, 8, 1, mtl::kTextureType2D, 1, mtl::kTextureUsageShaderRead | mtl::kTextureUsagePixelFormatView);
    // RGBA8 and BGRA8 differ in channel order, so copying raw bytes would swap red and blue. The
    // pair keeps the destination as it is and rules out the blit, which leaves drawing.
    const metal::TextureViewPair exempt = metal::MakeTextureViewPair(rgba.id, bgra.id, false);
    ASSERT_TRUE(exempt.valid);
    EXPECT_EQ(bgra.texture, exempt.destination);
    EXPECT_FALSE(exempt.blitCopyPossible);
    // Both formats have 64 bits per pixel and the destination was created with view usage, so it
    // can be viewed in the source's format and the bits copied unchanged.
    const metal::TextureViewPair viewed = metal::MakeTextureViewPair(half.id, integer.id, false);
    ASSERT_TRUE(viewed.valid);
    EXPECT_NE(integer.texture, viewed.destination);
    EXPECT_EQ(mtl::kPixelFormatRGBA16Float, viewed.destination->Format());
    EXPECT_TRUE(viewed.blitCopyPossible);
    TextureID unknown;
    unknown.id = 0xFFFF2;
    EXPECT_FALSE(metal::MakeTextureViewPair(unknown, bgra.id, false).valid);

    gfx.EnsureCommandBuffer();
    mtl::CommandBufferRef buffer = gfx.GetCommandBuffer();
    gfx.CopyTexture(rgba.id, bgra.id);
    std::vector<std::string> lines = buffer->Record();
    EXPECT_EQ(1, CountRecordLines(lines, "drawIndexedPrimitives")) << JoinRecordLines(lines);
    EXPECT_EQ(0, CountRecordLines(lines, "copyFromTexture")) << JoinRecordLines(lines);
    gfx.CopyTexture(half.id, integer.id);
    lines = buffer->Record();
    EXPECT_EQ(1, CountRecordLines(lines, "copyFromTexture")) << JoinRecordLines(lines);

    // The copy pipeline is made again only when the target's format changes.
    metal::FinalBlitRecord& record = metal::GetCopyFinalBlit();
    const int made = record.pipelinesMade;
    // The copy into bgra above left a pipeline for BGRA8. This texture differs only in size, so
    // the pipeline is kept; the RGBA16Float target after it forces one new pipeline.
    NativeTexture other(shell, mtl::kPixelFormatBGRA8Unorm, 4, 4);
    ASSERT_TRUE(CreateMetalFinalBlitPipeline(record, other.texture));
    EXPECT_EQ(made, record.pipelinesMade);
    ASSERT_TRUE(CreateMetalFinalBlitPipeline(record, half.texture));
    EXPECT_EQ(made + 1, record.pipelinesMade);
    shell.Present();
    shell.WaitIdle();
    EXPECT_TRUE(shell.device->ValidationFailures().empty()) << JoinRecordLines(shell.device->ValidationFailures());
}

// Checks the final blit's viewport arithmetic, and then that a blit needing a view of one array
// slice is dropped with a message when the device can't make such views.
TEST(MetalCopies, TheFinalBlitFitsItsPictureAndSkipsSlicesWithoutViews)
{
    MetalTestShell shell;
    GfxDeviceMetal& gfx = *shell.gfx;
    NativeTexture picture(shell, mtl::kPixelFormatRGBA8Unorm, 40, 30), target(shell, mtl::kPixelFormatBGRA8Unorm, 160, 90);
    metal::FinalBlitRecord& record = metal::GetShellFinalBlit();
    ASSERT_TRUE(CreateMetalFinalBlitPipeline(record, target.texture));
    gfx.EnsureCommandBuffer();
    mtl::CommandBufferRef buffer = gfx.GetCommandBuffer();
    gfx.FinalBlitById(record, picture.id, true);
    std::vector<std::string> lines = buffer->Record();
    // The scale is the smaller of 160 / 40 = 4 and 90 / 30 = 3. At 3 the picture is 120 x 90, and
    // (160 - 120) / 2 = 20 centres it. The clear checked next covers the bars left at both sides.
    EXPECT_EQ(1, CountRecordLines(lines, "setViewport:(20, 0, 120, 90, 0, 1)")) << JoinRecordLines(lines);
    EXPECT_EQ(1, CountRecordLines(lines, "Clear")) << JoinRecordLines(lines);
    EXPECT_EQ(1, CountRecordLines(lines, "drawIndexedPrimitives")) << JoinRecordLines(lines);

    NativeTexture array(shell, mtl::kPixelFormatRGBA8Unorm, 8, 8, 1, mtl::kTextureType2DArray, 3);
    const bool views = GetGraphicsCaps().metal.hasTextureSliceViews;
    GetGraphicsCaps().metal.hasTextureSliceViews = false;
    {
        MetalConsoleCapture console;
        gfx.TextureViewBlit(record, array.texture, 1, 0, 0, 0, false);
        EXPECT_TRUE(console.Has("Metal: device doesn't support creating texture view with specific slice and level, skipping blit\n")) << MetalConsoleCapture::Text();
    }
    GetGraphicsCaps().metal.hasTextureSliceViews = views;
    // The total is still the one draw of the first blit, so the skipped one encoded no draw.
    EXPECT_EQ(1, CountRecordLines(buffer->Record(), "drawIndexedPrimitives"));
    shell.Present();
    shell.WaitIdle();
    EXPECT_TRUE(shell.device->ValidationFailures().empty()) << JoinRecordLines(shell.device->ValidationFailures());
}

// Resolving from a multisampled surface to a single-sample one hands over the texture instead of
// copying it: the destination surface and its entry in the texture table both end up naming the
// source's resolve texture.
TEST(MetalCopies, ResolvingAColourSurfaceRegistersItsResolveTextureWithoutGpuWork)
{
    MetalTestShell shell;
    GfxDeviceMetal& gfx = *shell.gfx;
    RenderSurfaceBase* msaa = gfx.CreateRenderColorSurface(gfx.CreateTextureID(), 8, 8, 4, 1, 2, 7, 0);
    RenderSurfaceBase* single = gfx.CreateRenderColorSurface(gfx.CreateTextureID(), 8, 8, 1, 1, 2, 7, 0);
    gfx.EnsureCommandBuffer();
    const size_t before = gfx.GetCommandBuffer()->Record().size();
    gfx.ResolveColorSurface(msaa, single);
    // An unchanged record length shows that no command was encoded; Metal fills the resolve
    // texture at the end of the multisampled pass.
    EXPECT_EQ(before, gfx.GetCommandBuffer()->Record().size());
    EXPECT_EQ(ToMetal(msaa)->resolveOrStencil, ToMetal(single)->texture);
    ASSERT_NE(nullptr, FindTextureMetal(single->textureID));
    EXPECT_EQ(ToMetal(msaa)->resolveOrStencil, FindTextureMetal(single->textureID)->texture);
    gfx.DestroyRenderSurface(single);
    gfx.DestroyRenderSurface(msaa);
    shell.Present();
    shell.WaitIdle();
    EXPECT_TRUE(shell.device->ValidationFailures().empty()) << JoinRecordLines(shell.device->ValidationFailures());
}

// ---- Render passes with subpasses ----------------------------------------------------------------

TEST(MetalRenderPasses, SubpassesRemapOutputsAndInputsAroundTheDepthAttachment)
{
    struct Case
    {
        std::vector<int> colors;
        std::vector<int> inputs;
        int depth;
        uint64_t key;
    };
    // Each hex digit of a key maps one index, lowest digit first; the low 32 bits map inputs and
    // the high 32 bits outputs, and unused places keep their own index. Attachments after the
    // depth one move down by one. In the last case output 0 reads 3 and becomes 2, input 0 stays
    // 0, and input 1 reads 3 and becomes 2, giving 76543212 and 76543220.
    const Case cases[] = {
        {{0, 2}, {}, 1, 0x7654321076543210ull},   // [A, depth, B]: B's index 2 is lowered to 1
        {{0}, {1}, 1, 0x7654321076543216ull},     // reading the depth attachment: 7, lowered to 6
        {{1, 0}, {2}, -1, 0x7654320176543212ull}, // without depth every index stays
        {{3}, {0, 3}, 2, 0x7654321276543220ull},
    };
    for (const Case& c : cases)
    {
        RenderPassSubpass subpass;
        subpass.colorAttachments = c.colors;
        subpass.inputAttachments = c.inputs;
        EXPECT_EQ(c.key, MetalSubpassRemapKey(subpass, c.depth)) << std::hex << c.key;
    }
}

// Begins a pass with attachments [a, depth, b], steps through two subpasses and ends it, watching
// the remap key, the active targets and the shader libraries compiled for each key. The order
// matters: the key follows the current subpass, so each GetFunction call must come while its
// subpass is active.
TEST(MetalRenderPasses, APassIsOneMetalPassWithEachAttachmentsOwnActions)
{
    MetalTestShell shell;
    GfxDeviceMetal& gfx = *shell.gfx;
    RenderSurfaceBase* a = gfx.CreateRenderColorSurface(gfx.CreateTextureID(), 16, 16, 1, 1, 2, 7, 0);
    RenderSurfaceBase* b = gfx.CreateRenderColorSurface(gfx.CreateTextureID(), 16, 16, 1, 1, 2, 0, 0);
    RenderSurfaceBase* depth = gfx.CreateRenderDepthSurface(TextureID(), 16, 16, 1, 1, 2, 2, 0);
    RenderPassSetup pass;
    pass.attachments.resize(3);
    pass.attachments[0].surface = a;
    pass.attachments[0].loadAction = 1;  // clear
    pass.attachments[0].clearColor[1] = 1.0f;
    pass.attachments[1].surface = depth;
    pass.attachments[1].loadAction = 2;  // don't care
    pass.attachments[1].targetWord = RenderPassAttachment::PackTarget(0, 0, 0);
    pass.attachments[2].surface = b;
    pass.attachments[2].loadAction = 0;  // load
    pass.depthAttachment = 1;
    RenderPassSubpass first;
    first.colorAttachments = {0, 2};
    // Writes only b and reads a and depth. Output 2 is lowered to 1, input 0 stays 0, and the
    // depth input becomes 6, which gives the key 0x7654321176543260.
    RenderPassSubpass second;
    second.colorAttachments = {2};
    second.inputAttachments = {0, 1};
    pass.subpasses = {first, second};

    const char* fetchSource = "fragment half4 fetchMain() { return half4(1.0); }\n";
    GpuProgramMetal fetch;
    ASSERT_TRUE(fetch.CreateFromSource(2, fetchSource, std::strlen(fetchSource), "fetchMain"));
    // Counted after creation, so the next check sees only the library added for the first subpass.
    // That key maps every index to itself and still gets its own library.
    const int compiled = fetch.GetCompileCount();

    gfx.BeginRenderPass(pass);
    EXPECT_EQ(1, gfx.GetDepthAttachmentIndexInPass());
    // Each subpass key compiles its own library with the remap defines.
    ASSERT_NE(nullptr, fetch.GetFunction(gfx.GetRemapKey()));
    EXPECT_EQ(compiled + 1, fetch.GetCompileCount());
    EXPECT_NE(std::string::npos, shell.device->LastLibrarySource().find("#define XLT_REMAP_O {0,1,2,3,4,5,6,7}")) << shell.device->LastLibrarySource();
    EXPECT_EQ(0x7654321076543210ull, gfx.GetRemapKey());
    EXPECT_EQ(2, gfx.GetActiveRenderTargetCount());
    EXPECT_EQ(a, gfx.GetActiveRenderColorSurface(0));
    // Attachment 2 becomes active colour 1, because the depth attachment between the two isn't
    // counted among the colours.
    EXPECT_EQ(b, gfx.GetActiveRenderColorSurface(1));
    EXPECT_EQ(depth, gfx.GetActiveRenderDepthSurface());
    gfx.EnsureRenderPass();
    const mtl::RenderPassDescriptorRef descriptor = gfx.GetRenderPassDescriptor();
    ASSERT_NE(nullptr, descriptor);
    // The clear belongs to a and the load to b, one action per attachment. A single setting for
    // the whole pass would either keep a's old pixels or wipe b.
    EXPECT_EQ(mtl::kLoadActionClear, descriptor->PeekColorAttachment(0)->loadAction);
    EXPECT_FLOAT_EQ(1.0f, (float)descriptor->PeekColorAttachment(0)->clearColor.green);
    EXPECT_EQ(mtl::kLoadActionLoad, descriptor->PeekColorAttachment(1)->loadAction);
    gfx.NextSubPass();
    EXPECT_EQ(0x7654321176543260ull, gfx.GetRemapKey());
    // Only because the Metal pass stays open can the second subpass read what the first one wrote
    // without storing and reloading it.
    EXPECT_EQ(descriptor, gfx.GetRenderPassDescriptor());  // the same Metal pass
    ASSERT_NE(nullptr, fetch.GetFunction(gfx.GetRemapKey()));
    EXPECT_NE(std::string::npos, shell.device->LastLibrarySource().find("#define XLT_REMAP_O {1,1,2,3,4,5,6,7}")) << shell.device->LastLibrarySource();
    gfx.EndRenderPass();
    // This value differs from the key that maps every index to itself, which is how code outside a
    // pass is told from a first subpass without remapping.
    EXPECT_EQ(0x0123456701234567ull, gfx.GetRemapKey());
    // Outside the pass the plain library serves.
    const int beforePlain = fetch.GetCompileCount();
    ASSERT_NE(nullptr, fetch.GetFunction(gfx.GetRemapKey()));
    EXPECT_EQ(beforePlain, fetch.GetCompileCount());
    // Makes the back buffer current before the three surfaces are destroyed, so the device isn't
    // left with a destroyed target.
    gfx.SetRenderTargets(shell.BackBufferSetup());
    gfx.DestroyRenderSurface(a);
    gfx.DestroyRenderSurface(b);
    gfx.DestroyRenderSurface(depth);
    shell.Present();
    shell.WaitIdle();
    EXPECT_TRUE(shell.device->ValidationFailures().empty()) << JoinRecordLines(shell.device->ValidationFailures());
}

// ---- Dynamic geometry -----------------------------------------------------------------------------

#include "Runtime/GfxDevice/Metal/MetalDynamicVBO.h"

// Reserves three chunks, looks at where they lie, and then resets the frame. Each GetChunk is
// paired with a ReleaseChunk before the next request.
TEST(MetalDynamicVBO, ChunksLiveInTheScratchBufferUntilTheFrameResets)
{
    MetalTestShell shell;
    GfxDeviceMetal& gfx = *shell.gfx;
    DynamicVBO* base = gfx.GetDynamicVBO();
    ASSERT_NE(nullptr, base);
    // The common interface doesn't offer the chunk lookups used here, so the concrete type is
    // needed; the cast also proves which class the device made.
    MetalDynamicVBO* vbo = dynamic_cast<MetalDynamicVBO*>(base);
    ASSERT_NE(nullptr, vbo);
    EXPECT_TRUE(vbo->IsRenderThreadBuffer());
    // A new frame, whatever earlier tests reserved: chunk indices start at 0.
    vbo->ResetFrame(DynamicVBO::GetRenderThreadFrame());

    DynamicVBOChunkHandle plain, wide, narrow;
    ASSERT_TRUE(vbo->GetChunk(24, 3, 0, kPrimitiveTriangles, &plain));
    vbo->ReleaseChunk(plain, 3, 0);
    ASSERT_TRUE(vbo->GetChunk(24, 5, 6, kPrimitiveTriangles, &wide));
    vbo->ReleaseChunk(wide, 5, 6);
    ASSERT_TRUE(vbo->GetChunk(12, 7, 3, kPrimitiveTriangles, &narrow));
    vbo->ReleaseChunk(narrow, 7, 3);
    // Chunks reserved on this path carry the top bit in the frame field of their handle, so a
    // comparison of frame numbers has to take that bit into account.
    EXPECT_NE(0u, plain.frame & 0x80000000u);
    const MetalDynamicVBO::Chunk* chunks[3] = {vbo->FindChunk(plain), vbo->FindChunk(wide), vbo->FindChunk(narrow)};
    for (const MetalDynamicVBO::Chunk* chunk : chunks)
        ASSERT_NE(nullptr, chunk);
    EXPECT_FALSE(chunks[0]->indexed);
    EXPECT_EQ(nullptr, chunks[0]->indices.buffer);
    EXPECT_TRUE(chunks[1]->indexed);
    // The offset is a whole number of vertices of the chunk's own stride, so it can be expressed
    // as a first vertex index. The strides of 24 and 12 share one buffer, so each chunk has to be
    // aligned separately.
    EXPECT_EQ(0u, chunks[1]->vertexByteOffset % 24);
    EXPECT_EQ(0u, chunks[2]->vertexByteOffset % 12);
    EXPECT_EQ(chunks[1]->vertices.buffer, chunks[2]->vertices.buffer);  // one scratch buffer, no buffer per chunk
    EXPECT_EQ(3u, vbo->GetRenderThreadChunkCount());

    // The frame reset empties the render-thread table; a handle kept from the last frame is new.
    const uint32_t keptIndex = wide.chunkIndex;
    vbo->ResetFrame(DynamicVBO::GetRenderThreadFrame());
    EXPECT_EQ(0u, vbo->GetRenderThreadChunkCount());
    // A handle from before the reset must find nothing, because its memory may be given to another
    // chunk.
    EXPECT_EQ(nullptr, vbo->FindChunk(wide));
    ASSERT_TRUE(vbo->GetChunk(24, 2, 0, kPrimitiveTriangles, &wide));
    vbo->ReleaseChunk(wide, 2, 0);
    EXPECT_EQ(0u, wide.chunkIndex);
    EXPECT_NE(keptIndex, wide.chunkIndex);
    EXPECT_EQ(1u, vbo->GetRenderThreadChunkCount());
    EXPECT_TRUE(shell.device->ValidationFailures().empty()) << JoinRecordLines(shell.device->ValidationFailures());
}

// Draws one chunk without indices and one with them, the second through a vertex declaration that
// asks for a stream the chunk doesn't have. A buffer of default values has to be bound for that
// stream, or the draw would fetch from an empty slot.
TEST(MetalDynamicVBO, ChunksDrawWithOrWithoutIndicesAndGetTheDefaultStream)
{
    MetalTestShell shell;
    GfxDeviceMetal& gfx = *shell.gfx;
    const char* vertexSource = "vertex float4 vmain(uint vid [[vertex_id]]) { return float4(0.0); }\n";
    const char* fragmentSource = "fragment half4 fmain() { return half4(1.0); }\n";
    GpuProgramMetal vertex, fragment;
    ASSERT_TRUE(vertex.CreateFromSource(1, vertexSource, std::strlen(vertexSource), "vmain"));
    ASSERT_TRUE(fragment.CreateFromSource(2, fragmentSource, std::strlen(fragmentSource), "fmain"));
    vertex.m_VertexChannelMask = 1;
    vertex.m_ChannelBindings[0] = 0;
    GpuProgram* programs[kShaderStageCount] = {&vertex, &fragment, nullptr, nullptr, nullptr};
    const GpuProgramParameters* parameters[kShaderStageCount] = {};
    // Four bytes describe each channel: the first is its stream and the fourth its number of
    // components. The array is reused, with the normal's entry set for the first declaration and
    // zeroed for the second.
    uint8_t layout[48] = {};
    layout[3] = 3;      // position: stream 0, three floats
    layout[4 + 0] = 1;  // normal: stream 1, which the chunk lacks
    layout[4 + 3] = 3;
    VertexDeclaration* withDefaults = gfx.GetVertexDeclaration(*reinterpret_cast<const VertexChannelsInfo*>(layout));
    layout[4 + 0] = 0;
    layout[4 + 3] = 0;
    VertexDeclaration* plain = gfx.GetVertexDeclaration(*reinterpret_cast<const VertexChannelsInfo*>(layout));

    DynamicVBO& vbo = *gfx.GetDynamicVBO();
    gfx.SetBlendState(gfx.CreateBlendState(GfxBlendState()));
    // The programs are set before any draw, as DrawChunk takes only the chunk, the declaration and
    // the stream data and uses the programs already current.
    gfx.SetShadersThreadable(programs, parameters, nullptr);
    DynamicVBOChunkHandle loose, indexed;
    ASSERT_TRUE(vbo.GetChunk(12, 3, 0, kPrimitiveTriangles, &loose));
    vbo.ReleaseChunk(loose, 3, 0);
    ASSERT_TRUE(vbo.GetChunk(12, 4, 6, kPrimitiveTriangles, &indexed));
    const uint16_t quad[6] = {0, 1, 2, 0, 2, 3};
    // The index memory is writable only between GetChunk and ReleaseChunk, so the six indices go
    // in here. They make two triangles from four vertices.
    std::memcpy(indexed.ibPtr, quad, sizeof(quad));
    vbo.ReleaseChunk(indexed, 4, 6);
    mtl::CommandBufferRef buffer = gfx.GetCommandBuffer();
    vbo.DrawChunk(loose, plain, nullptr, 0);
    std::vector<std::string> lines = buffer->Record();
    // The chunk has no indices, so it must use the plain call. The name of the indexed call
    // doesn't contain this text, so the two counts don't mix.
    EXPECT_EQ(1, CountRecordLines(lines, "drawPrimitives")) << JoinRecordLines(lines);
    EXPECT_EQ(0, CountRecordLines(lines, "drawIndexedPrimitives")) << JoinRecordLines(lines);
    vbo.DrawChunk(indexed, withDefaults, nullptr, 0);
    lines = buffer->Record();
    EXPECT_EQ(1, CountRecordLines(lines, "drawIndexedPrimitives")) << JoinRecordLines(lines);
    int stride = -1;
    GfxBuffer* defaults = gfx.GetScratchBuffer(0, 1, &stride);
    (void)stride;
    bool defaultsBound = false;
    // Searches all 31 buffer slots Metal gives the vertex stage, so the check doesn't depend on
    // which slot the stream was assigned.
    for (int index = 0; index < 31; ++index)
        defaultsBound = defaultsBound || gfx.GetBoundBuffer(1, index) == static_cast<BufferMetal*>(defaults)->GetRegion().buffer.get();
    EXPECT_TRUE(defaultsBound);
    // Takes the programs out of use while they still exist; they are locals and go before the
    // shell does.
    gfx.SetShadersThreadable(nullptr, nullptr, nullptr);
    shell.Present();
    shell.WaitIdle();
    EXPECT_TRUE(shell.device->ValidationFailures().empty()) << JoinRecordLines(shell.device->ValidationFailures());
}
